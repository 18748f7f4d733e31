// Listing the attached locks as device descriptor records.
#include "base/vk_status.h"
#include "sim_locks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <tuple>

namespace {

// Lists families 0, 1 and 2 but not family 3, as the mask cases below show.
constexpr uint32_t kAllButProductFamily = 0xFFFFFFFFu;
// Selects family 3, under which the locks added without a family are listed.
constexpr uint32_t kProductFamily = 32;

class Enumerate : public SimLocks {
protected:
    // Reads the simulated lock's stored state and returns its serial; an empty string from
    // read_lock means the read worked, anything else fails the test.
    vksim::Serial serialOf(const std::string &name) {
        vksim::LockState state;
        bool plugged = false;
        EXPECT_EQ(vksim::read_lock(dir(), name, state, plugged), "");
        return state.identity.serial;
    }

    // A record whose details were not read has its first 20 bytes all 0xFF; this compares raw
    // bytes, so it relies on those details coming first in DevInfo.
    static bool unknownDetails(const DevInfo &record) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
        return std::all_of(bytes, bytes + 20, [](uint8_t b) { return b == 0xFF; });
    }
};

// count starts at 99 so that a call which never wrote it would show.
TEST_F(Enumerate, NoLockGivesACountOfZero) {
    DevInfo records[4];
    uint32_t count = 99;
    EXPECT_EQ(R4Enumerate(kProductFamily, 1, 4, records, &count), 0u);
    EXPECT_EQ(count, 0u);
}

// Five locks against a capacity of 3: count reports all five, only three records are filled, and
// the fourth keeps its fill.
TEST_F(Enumerate, CountsEveryLockButFillsOnlyTheCapacity) {
    for (uint32_t i = 0; i < 5; ++i) {
        addLock("lock" + std::to_string(i), 0x100 + i);
    }
    DevInfo records[4];
    // The 0xAB fill marks untouched records: an identity of 0xABABABAB means nothing was written
    // there.
    std::memset(records, 0xAB, sizeof records);
    uint32_t count = 0;
    ASSERT_EQ(R4Enumerate(kProductFamily, 1, 3, records, &count), 0u);
    EXPECT_EQ(count, 5u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "lock" + std::to_string(i);
        EXPECT_EQ(records[i].identity, 0x100u + i);
        EXPECT_EQ(std::memcmp(records[i].serial, serialOf(name).data(), 16), 0);
        // Locks added with the default link are listed on their HID path with link_kind 1.
        EXPECT_STREQ(records[i].path, ("sim:hid:" + name).c_str());
        EXPECT_EQ(records[i].link_kind, 1u);
        EXPECT_EQ(records[i].reserved, 0xFFFFFFFFu);
    }
    EXPECT_EQ(records[3].identity, 0xABABABABu) << "a record past the capacity was written";
    // lock3 lies past the capacity, so its details are not read and it hears nothing.
    EXPECT_TRUE(heard("lock3").empty());
}

// With details flag 0 no lock is asked anything, yet path, link kind and reserved word are still
// filled while the details stay 0xFF.
TEST_F(Enumerate, WithoutDetailsNoLockIsOpened) {
    addLock("a", 0x11);
    addLock("b", 0x22);
    DevInfo records[2];
    std::memset(records, 0, sizeof records);
    uint32_t count = 0;
    ASSERT_EQ(R4Enumerate(kProductFamily, 0, 2, records, &count), 0u);
    ASSERT_EQ(count, 2u);
    for (const DevInfo &record : records) {
        EXPECT_TRUE(unknownDetails(record));
        EXPECT_EQ(record.link_kind, 1u);
        EXPECT_EQ(record.reserved, 0xFFFFFFFFu);
    }
    EXPECT_STREQ(records[1].path, "sim:hid:b");
    EXPECT_TRUE(heard("a").empty());
    EXPECT_TRUE(heard("b").empty());
}

// One lock on both links gives two records with the same identity, the USB one (link_kind 3)
// before the HID one (link_kind 1).
TEST_F(Enumerate, ALockOnBothLinksIsListedTwiceUsbFirst) {
    addLock("both", 0x77, vksim::kLinkBoth);
    DevInfo records[4];
    uint32_t count = 0;
    ASSERT_EQ(R4Enumerate(kProductFamily, 1, 4, records, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(records[0].path, "sim:usb:both");
    EXPECT_EQ(records[0].link_kind, 3u);
    EXPECT_STREQ(records[1].path, "sim:hid:both");
    EXPECT_EQ(records[1].link_kind, 1u);
    EXPECT_EQ(records[0].identity, 0x77u);
    EXPECT_EQ(records[1].identity, 0x77u);
}

// Each of four families gets one lock on both links; masks 0, 1, 2 and 8 all select family 0,
// while 4, 16 and 32 select families 1, 2 and 3.
TEST_F(Enumerate, FamilyMasksSelectTheirFamilies) {
    for (uint8_t family = 0; family < 4; ++family) {
        addLock("family" + std::to_string(family), 0x1000 + family, vksim::kLinkBoth, family);
    }
    struct Case {
        uint32_t mask;
        std::vector<std::string> paths;
    };
    // Records come family by family, and within each lock the USB path precedes the HID path.
    const Case cases[] = {
        {0, {"sim:usb:family0", "sim:hid:family0"}},
        {1, {"sim:usb:family0", "sim:hid:family0"}},
        {2, {"sim:usb:family0", "sim:hid:family0"}},
        {8, {"sim:usb:family0", "sim:hid:family0"}},
        {4, {"sim:usb:family1", "sim:hid:family1"}},
        {16, {"sim:usb:family2", "sim:hid:family2"}},
        {32, {"sim:usb:family3", "sim:hid:family3"}},
        {kAllButProductFamily,
         {"sim:usb:family0", "sim:hid:family0", "sim:usb:family1", "sim:hid:family1", "sim:usb:family2",
          "sim:hid:family2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        DevInfo records[8];
        uint32_t count = 0;
        ASSERT_EQ(R4Enumerate(c.mask, 1, 8, records, &count), 0u);
        ASSERT_EQ(count, c.paths.size());
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].path, c.paths[i]);
            // Item 0 of the simulated lock starts with its PID, so every family shows it.
            EXPECT_EQ(records[i].identity & 0xFFFFFF00u, 0x1000u);
        }
    }
    // Masks that combine bits (3, 6), use an unlisted bit (64) or nearly fill the word are
    // refused, and count keeps its old 7.
    for (uint32_t mask : {3u, 6u, 64u, 0x7FFFFFFFu}) {
        DevInfo records[1];
        uint32_t count = 7;
        EXPECT_EQ(R4Enumerate(mask, 0, 1, records, &count), VK_ERROR_INVALID_PARAMETER) << mask;
        EXPECT_EQ(count, 7u);
    }
}

// The wide mask fills one capacity across families: three locks with capacity 2 give a count of 3
// but only two records, and the third slot keeps its fill.
TEST_F(Enumerate, FamiliesOfTheWideMaskShareTheCapacity) {
    addLock("f0", 0x10, vksim::kLinkHid, 0);
    addLock("f1", 0x11, vksim::kLinkHid, 1);
    addLock("f2", 0x12, vksim::kLinkHid, 2);
    DevInfo records[3];
    std::memset(records, 0xAB, sizeof records);
    uint32_t count = 0;
    ASSERT_EQ(R4Enumerate(kAllButProductFamily, 0, 2, records, &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(records[0].path, "sim:hid:f0");
    EXPECT_STREQ(records[1].path, "sim:hid:f1");
    EXPECT_EQ(records[2].identity, 0xABABABABu);
}

// Details flag 2, a capacity of 0, a null array and a null count are each refused, and none of
// them touches count.
TEST_F(Enumerate, BadArgumentsAreRefused) {
    DevInfo records[1];
    uint32_t count = 7;
    EXPECT_EQ(R4Enumerate(kProductFamily, 2, 1, records, &count), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(R4Enumerate(kProductFamily, 0, 0, records, &count), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(R4Enumerate(kProductFamily, 0, 1, nullptr, &count), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(R4Enumerate(kProductFamily, 0, 1, records, nullptr), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(count, 7u);
}

// Details are read from several locks at once; what the caller gets is as if
// they were read in order up to the first lock that failed.
TEST_F(Enumerate, ALockThatCannotBeQueriedEndsTheDetailsLeavingTheRestUnknown) {
    addLock("a", 0x11);
    addLock("b", 0x22);
    addLock("c", 0x33);
    // b is given a fault answering status word 20; the empty string returned means the edit was
    // stored.
    ASSERT_EQ(vksim::edit_lock(dir(), "b",
                               [](vksim::LockState &state) {
                                   state.faults.status_word = 20;
                                   state.faults.status_count = 1;
                                   return vksim::AdminError();
                               }),
              "");
    DevInfo records[3];
    std::memset(records, 0, sizeof records);
    uint32_t count = 0;
    // The failure is reported yet count is still 3: a's details were read, b failed, and c, coming
    // after b, stays unknown though its path is filled.
    EXPECT_NE(R4Enumerate(kProductFamily, 1, 3, records, &count), 0u) << "the failure is answered";
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(records[0].identity, 0x11u);
    EXPECT_TRUE(unknownDetails(records[1]));
    EXPECT_TRUE(unknownDetails(records[2]));
    EXPECT_STREQ(records[2].path, "sim:hid:c");
}

// Records the enumeration left unknown are identified each on its own: the
// lock that failed is not asked again but answers as it did, the others tell
// who they are from what the enumeration read of them. Records this process
// has not read are read over their own path.
TEST_F(Enumerate, IdentifyingReadsEachRecordOnItsOwn) {
    addLock("a", 0x11);
    addLock("b", 0x22);
    addLock("c", 0x33);
    // a gets the same status-20 fault, here with a count of 1000 instead of 1.
    ASSERT_EQ(vksim::edit_lock(dir(), "a",
                               [](vksim::LockState &state) {
                                   state.faults.status_word = 20;
                                   state.faults.status_count = 1000;
                                   return vksim::AdminError();
                               }),
              "");
    DevInfo records[4];
    uint32_t count = 0;
    const uint32_t failure = R4Enumerate(kProductFamily, 1, 3, records, &count);
    EXPECT_NE(failure, 0u);
    ASSERT_EQ(count, 3u);
    // With a failing first, every record's details stay unknown, c's at index 2 among them.
    ASSERT_TRUE(unknownDetails(records[2]));
    // A record that names no link of ours is refused alone.
    records[3] = records[2];
    // Link kind 2 matches neither link listed here, which are 3 for USB and 1 for HID.
    records[3].link_kind = 2;
    for (const char *name : {"a", "b", "c"}) {
        // heard() drains what each lock has received so far, so the checks below see only what
        // R4Identify sends.
        heard(name);
    }

    uint32_t statuses[4] = {};
    // R4Identify itself returns 0, and each record's outcome goes into statuses at the same index.
    ASSERT_EQ(R4Identify(kProductFamily, 4, records, statuses), 0u);
    // a answers with the very status the enumeration returned, without a new request, as the heard
    // checks below confirm.
    EXPECT_EQ(statuses[0], failure);
    EXPECT_TRUE(unknownDetails(records[0]));
    for (const char *name : {"a", "b", "c"}) {
        EXPECT_TRUE(heard(name).empty()) << name << " was asked again";
    }
    EXPECT_EQ(statuses[3], VK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(unknownDetails(records[3]));
    // b and c are identified from what the enumeration already read, with no new request: identity
    // and serial match each lock's stored state.
    for (const auto &[i, name, pid] : {std::tuple{1, "b", 0x22u}, std::tuple{2, "c", 0x33u}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(statuses[i], 0u);
        EXPECT_EQ(records[i].identity, pid);
        EXPECT_EQ(std::memcmp(records[i].serial, serialOf(name).data(), 16), 0);
    }

    // A record of a lock this process never read is read over its path.
    addLock("d", 0x44);
    // d was added after the enumeration, so R4Identify has nothing read of it and opens it over
    // its path, which d hears.
    DevInfo unread = recordOf("sim:hid:d");
    ASSERT_EQ(R4Identify(kProductFamily, 1, &unread, statuses), 0u);
    EXPECT_EQ(statuses[0], 0u);
    EXPECT_EQ(unread.identity, 0x44u);
    EXPECT_FALSE(heard("d").empty());

    // One family at a time, and nothing to write to is refused.
    EXPECT_EQ(R4Identify(kAllButProductFamily, 1, records, statuses), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(R4Identify(kProductFamily, 1, nullptr, statuses), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(R4Identify(kProductFamily, 1, records, nullptr), VK_ERROR_INVALID_PARAMETER);
    // A count of 0 with both pointers null is accepted as nothing to do.
    EXPECT_EQ(R4Identify(kProductFamily, 0, nullptr, nullptr), 0u);
}

// A slow lock's details do not wait for another slow lock's: reading four
// takes far less than four times as long as reading one.
TEST_F(Enumerate, DetailsOfSeveralLocksAreReadAtOnce) {
    // Adds a lock with PID 0x44 whose answers are delayed by 40 ms.
    const auto slowLock = [this](const std::string &name) {
        addLock(name, 0x44);
        ASSERT_EQ(vksim::edit_lock(dir(), name,
                                   [](vksim::LockState &state) {
                                       state.faults.latency_ms = 40;
                                       return vksim::AdminError();
                                   }),
                  "");
    };
    // Times one enumeration with details and checks that every listed record carries PID 0x44.
    const auto enumerationTime = [] {
        DevInfo records[4];
        uint32_t count = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(R4Enumerate(kProductFamily, 1, 4, records, &count), 0u);
        const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() - start;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].identity, 0x44u) << i;
        }
        return time.count();
    };
    slowLock("s0");
    const auto one = enumerationTime();
    for (const char *name : {"s1", "s2", "s3"}) {
        slowLock(name);
    }
    const auto four = enumerationTime();
    // Reads done one after another would take about four times as long as one, beyond the 2.5
    // bound.
    EXPECT_LT(four, 2.5 * one) << "ms for four locks against one: read one after the other";
}

} // namespace
