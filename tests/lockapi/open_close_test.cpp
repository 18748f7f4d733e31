// Enumerating, opening and closing simulated locks through the lock handle table.
#include "base/vk_status.h"
#include "child_process.h"
#include "lockapi/handle_table.h"
#include "lockapi/login_marker.h"
#include "other_users.h"
#include "platform/lock_files.h"
#include "platform/platform.h"
#include "sim_lock_fixture.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>

namespace {

constexpr uint32_t kPid = 0x00C0FFEE;

class OpenClose : public SimLockTest {};

// Whether a marker of this name is held anywhere (looking leaves none behind).
bool markerHeld(const std::string &name) {
    plat_marker *marker = nullptr;
    int existed = 0;
    EXPECT_EQ(plat_marker_open(name.c_str(), &marker, &existed), 0u);
    plat_marker_close(marker);
    return existed != 0;
}

vk::DeviceId idOf(const st_vk_lock_desc &desc) {
    vk::DeviceId id;
    std::memcpy(id.data(), desc.device_id, id.size());
    return id;
}

// Whether the handle still reaches its lock: a status read needs an open handle.
bool reaches(uint32_t handle) {
    uint8_t status[12];
    return vk_get_device_status(handle, status) == 0;
}

TEST_F(OpenClose, EnumerationFillsDescriptorsAndChecksItsArguments) {
    addLock("a", kPid, vksim::kLinkBoth);
    addLock("b", 0x1234);
    uint32_t count = 99;
    EXPECT_EQ(vk_enum_locks(nullptr, 128, nullptr), 0xA004u);
    EXPECT_EQ(vk_enum_locks(nullptr, 0, &count), 0xA004u);
    EXPECT_EQ(vk_enum_locks(nullptr, 129, &count), 0xA004u);

    EXPECT_EQ(vk_enum_locks(nullptr, 1, &count), 0u);
    EXPECT_EQ(count, 3u) << "only counted: a's two links and b";

    std::vector<st_vk_lock_desc> descs(2);
    std::memset(descs.data(), 0x5C, descs.size() * sizeof descs[0]);
    ASSERT_EQ(vk_enum_locks(descs.data(), 2, &count), 0u);
    ASSERT_EQ(count, 2u) << "cut to the room given";
    const vksim::LockState a = stateOf("a");
    EXPECT_STREQ(descs[0].path, "sim:usb:a");
    EXPECT_STREQ(descs[1].path, "sim:hid:a");
    for (const st_vk_lock_desc &desc : descs) {
        EXPECT_EQ(desc.pid, kPid);
        EXPECT_EQ(0, std::memcmp(desc.device_id, a.identity.serial.data(), 16));
        EXPECT_EQ(desc.reserved, 0xFFFFFFFFu);
        EXPECT_EQ(static_cast<uint8_t>(desc.path[300]), 0x5C)
            << "past the record's path the caller's bytes stay";
    }
    EXPECT_EQ(descs[0].link_kind, 3u);
    EXPECT_EQ(descs[1].link_kind, 1u);
}

// A lock that does not answer stops the enumeration's reading; every lock
// after it is asked on its own and opens as itself.
TEST_F(OpenClose, LocksTheEnumerationCouldNotReadAreIdentifiedOnTheirOwn) {
    addLock("a", 0x11);
    addLock("b", 0x22);
    addLock("c", 0x33);
    edit("a", [](vksim::LockState &state) { state.faults.drop = 1000; });
    std::vector<st_vk_lock_desc> descs(3);
    uint32_t count = 0;
    ASSERT_EQ(vk_enum_locks(descs.data(), 3, &count), 0u);
    ASSERT_EQ(count, 3u);
    const auto unknown = [](const st_vk_lock_desc &desc) {
        return std::all_of(std::begin(desc.device_id), std::end(desc.device_id),
                           [](uint8_t byte) { return byte == 0xFF; });
    };
    ASSERT_TRUE(unknown(descs[0]) && unknown(descs[1]) && unknown(descs[2]));

    uint32_t statuses[3] = {7, 7, 7};
    EXPECT_EQ(vk_identify_locks(nullptr, 3, statuses), 0xA004u);
    EXPECT_EQ(vk_identify_locks(descs.data(), 3, nullptr), 0xA004u);
    EXPECT_EQ(vk_identify_locks(descs.data(), 0, statuses), 0xA004u);
    EXPECT_EQ(vk_identify_locks(descs.data(), 129, statuses), 0xA004u);
    ASSERT_EQ(vk_identify_locks(descs.data(), 3, statuses), 0u);
    EXPECT_NE(statuses[0], 0u);
    EXPECT_TRUE(unknown(descs[0]));
    EXPECT_STREQ(descs[0].path, "sim:hid:a");
    for (const auto &[i, name, pid] :
         {std::tuple{size_t{1}, "b", 0x22u}, std::tuple{size_t{2}, "c", 0x33u}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(statuses[i], 0u);
        EXPECT_EQ(descs[i].pid, pid);
        EXPECT_EQ(0, std::memcmp(descs[i].device_id, stateOf(name).identity.serial.data(), 16));
        uint32_t handle = 0;
        ASSERT_EQ(vk_open(&descs[i], VK_OPEN_SHARED, &handle), 0u);
        opened_.push_back(handle);
    }
    EXPECT_NE(opened_[0], opened_[1]);

    // Locks read already are not asked again.
    const uint64_t requests = stateOf("b").counters.requests;
    ASSERT_EQ(vk_identify_locks(&descs[1], 1, statuses), 0u);
    EXPECT_EQ(statuses[0], 0u);
    EXPECT_EQ(stateOf("b").counters.requests, requests);
}

TEST_F(OpenClose, OneLockOpenedTwiceSharesOneHandleUntilBothClose) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    uint32_t first = 0, second = 0;
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &first), 0u);
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &second), 0u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(stateOf("a").session.logins, 1u) << "logged in once";

    EXPECT_EQ(vk_close(first), 0u);
    EXPECT_TRUE(reaches(second));
    EXPECT_EQ(vk_close(second), 0u);
    EXPECT_FALSE(reaches(second));
    EXPECT_EQ(vk_close(second), 1u);
    EXPECT_EQ(stateOf("a").session.logins, 0u) << "the last close logged out";
}

TEST_F(OpenClose, AnOpenWithTheLocksOwnHandleAddsNoOpener) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    uint32_t handle = 0;
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0u);
    const uint32_t kept = handle;
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0u);
    EXPECT_EQ(handle, kept);
    EXPECT_EQ(vk_close(handle), 0u);
    EXPECT_FALSE(reaches(handle)) << "one close was enough";
}

TEST_F(OpenClose, AStaleHandleOfAnotherLockIsNotTakenForThisOne) {
    addLock("a", kPid);
    addLock("b", kPid);
    uint32_t handle = open("a");
    const st_vk_lock_desc b = descriptorOf("b");
    ASSERT_EQ(vk_open(&b, VK_OPEN_SHARED, &handle), 0u);
    opened_.push_back(handle);
    EXPECT_NE(handle, opened_.front());
    uint8_t serial[16];
    uint32_t capacity = sizeof serial;
    ASSERT_EQ(vk_get_device_info(handle, 1, serial, &capacity), 0u);
    EXPECT_EQ(0, std::memcmp(serial, b.device_id, 16));
}

TEST_F(OpenClose, ArgumentsAndClosedHandles) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(nullptr, 0, &handle), 0xA004u);
    EXPECT_EQ(vk_open(&desc, 0, nullptr), 0xA004u);
    EXPECT_EQ(vk_open(&desc, 2, &handle), 0xA004u);
    EXPECT_EQ(vk_close(0), 1u);
    EXPECT_EQ(vk_close(257), 1u);
    EXPECT_EQ(vk_close(5), 1u) << "never opened";
    heard("a");

    handle = open("a");
    ASSERT_EQ(vk_close(handle), 0u);
    heard("a");
    uint8_t header[8] = {};
    EXPECT_EQ(vk_transact(handle, 30, 0x13, nullptr, header, nullptr, 0), 1u);
    EXPECT_EQ(vk_transact(0, 30, 0x13, nullptr, header, nullptr, 0), 1u);
    EXPECT_TRUE(heard("a").empty()) << "nothing was sent";
}

TEST_F(OpenClose, ADescriptorWithOnlyAPidOpensTheFirstLockOfThatPid) {
    st_vk_lock_desc desc{};
    desc.pid = kPid;
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0x2001u) << "no lock at all";

    addLock("other", 0x4444);
    addLock("mine", kPid);
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0u);
    opened_.push_back(handle);
    uint8_t serial[16];
    uint32_t capacity = sizeof serial;
    ASSERT_EQ(vk_get_device_info(handle, 1, serial, &capacity), 0u);
    EXPECT_EQ(0, std::memcmp(serial, stateOf("mine").identity.serial.data(), 16));

    uint32_t again = 0;
    ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &again), 0u);
    opened_.push_back(again);
    EXPECT_EQ(again, handle) << "the lock it found is already open";

    desc.pid = 0x5555;
    uint32_t none = 0;
    EXPECT_NE(vk_open(&desc, VK_OPEN_SHARED, &none), 0u) << "locks attached, none of this PID";
    EXPECT_EQ(none, 0u);
}

// Opens by PID alone, closed again; the status of the open.
uint32_t openByPid(uint32_t pid) {
    st_vk_lock_desc desc{};
    desc.pid = pid;
    uint32_t handle = 0;
    const uint32_t status = vk_open(&desc, VK_OPEN_SHARED, &handle);
    if (status == 0)
        vk_close(handle);
    return status;
}

TEST_F(OpenClose, AnOpenByPidAsksNoOtherLockItHasReadBefore) {
    addLock("other", 0x4444);
    addLock("faulty", 0x4445);
    addLock("mine", kPid);
    ASSERT_EQ(openByPid(kPid), 0u) << "the first open reads every lock once";
    edit("faulty", [](vksim::LockState &state) { state.faults.drop = 1000; });
    const uint64_t other = stateOf("other").counters.requests;
    const uint64_t faulty = stateOf("faulty").counters.requests;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(openByPid(kPid), 0u);
    EXPECT_EQ(stateOf("other").counters.requests, other);
    EXPECT_EQ(stateOf("faulty").counters.requests, faulty) << "a lock that does not answer is not waited for";
}

// A different lock at a path this process has read before: it is known by
// what it tells, never by what the lock before it told. A handle of the lock
// before stays open where it is another lock, so that an open that took the
// new lock for the old one would share that handle.
TEST_F(OpenClose, AnOpenByPidNeverTakesALockForTheOneThatWasAtItsPathBefore) {
    constexpr uint32_t kNewPid = 0x00D0D0D0;
    const auto replace = [this](uint32_t pid) {
        ASSERT_EQ(vksim::unplug_lock(dir(), "mine"), "");
        ASSERT_EQ(vksim::delete_lock(dir(), "mine"), "");
        addLock("mine", pid);
    };
    struct Case {
        const char *what;
        uint32_t pid_after;
        bool another_lock;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another lock with another PID under its name", kNewPid, true, [&] { replace(kNewPid); }},
        {"another lock with the same PID under its name", kPid, true, [&] { replace(kPid); }},
        {"the same lock given another PID while plugged in", kNewPid, false,
         [this] { edit("mine", [](vksim::LockState &state) { state.identity.pid = kNewPid; }); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        addLock("mine", kPid);
        st_vk_lock_desc desc{};
        desc.pid = kPid;
        uint32_t before = 0;
        ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &before), 0u);
        if (!c.another_lock)
            vk_close(before);
        c.change();
        if (c.pid_after != kPid) {
            EXPECT_NE(openByPid(kPid), 0u) << "no lock has the old PID any more";
        }

        desc.pid = c.pid_after;
        uint32_t after = 0;
        ASSERT_EQ(vk_open(&desc, VK_OPEN_SHARED, &after), 0u);
        EXPECT_NE(after, c.another_lock ? before : 0u);
        fprintf(stderr, "before %u after %u\n", before, after);
        uint8_t serial[16];
        uint32_t capacity = sizeof serial;
        EXPECT_EQ(vk_get_device_info(after, 1, serial, &capacity), 0u);
        EXPECT_EQ(0, std::memcmp(serial, stateOf("mine").identity.serial.data(), 16));
        vk_close(after);
        if (c.another_lock)
            vk_close(before);
        ASSERT_EQ(vksim::unplug_lock(dir(), "mine"), "");
        ASSERT_EQ(vksim::delete_lock(dir(), "mine"), "");
    }
}

TEST_F(OpenClose, TheLoginValueIsASetting) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    EXPECT_EQ(vk_set_login_value(nullptr, 8), 0xA004u);
    EXPECT_EQ(vk_set_login_value("1234567", 7), 0xA005u);

    ASSERT_EQ(vk_set_login_value("00000000", 8), 0u);
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0x0Eu) << "the lock refuses the login";
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(markerHeld(vk::login_marker_name(idOf(desc), VK_OPEN_SHARED))) << "nothing stays open";

    edit("a", [](vksim::LockState &state) { state.identity.login_value = "00000000"; });
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0u);
    opened_.push_back(handle);
    ASSERT_EQ(vk_set_login_value("27182818", 8), 0u);
}

TEST_F(OpenClose, TheHandleAnnouncesItsModeWhileItIsOpen) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    const std::string share = vk::login_marker_name(idOf(desc), VK_OPEN_SHARED);
    const std::string exclusive = vk::login_marker_name(idOf(desc), VK_OPEN_EXCLUSIVE);
    EXPECT_EQ(share.substr(0, 19), "Global\\VelkorDevice");
    EXPECT_EQ(share.size(), 19u + 32 + 5);

    const uint32_t handle = open("a", VK_OPEN_EXCLUSIVE);
    EXPECT_TRUE(markerHeld(exclusive));
    EXPECT_FALSE(markerHeld(share));
    EXPECT_EQ(open("a", VK_OPEN_EXCLUSIVE), handle) << "this process's own marker does not exclude it";
    uint32_t shared = 0;
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &shared), 0x18u) << "exclusive already";
    vk_close(handle);
    vk_close(handle);
    EXPECT_FALSE(markerHeld(exclusive));
}

TEST_F(OpenClose, ExclusiveAgainstSharedInAnotherProcessFailsAndLeavesNoMarker) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    Signal holding, done;
    for (const uint32_t held_mode : {uint32_t{VK_OPEN_SHARED}, uint32_t{VK_OPEN_EXCLUSIVE}}) {
        SCOPED_TRACE(held_mode);
        ChildProcess holder([&] {
            uint32_t handle = 0;
            if (vk_open(&desc, held_mode, &handle) != 0)
                return 1;
            holding.raise();
            done.wait();
            return vk_close(handle) == 0 ? 0 : 2;
        });
        ASSERT_TRUE(holding.wait());
        const uint32_t wanted = held_mode == VK_OPEN_SHARED ? VK_OPEN_EXCLUSIVE : VK_OPEN_SHARED;
        uint32_t handle = 0;
        EXPECT_EQ(vk_open(&desc, wanted, &handle), held_mode == VK_OPEN_SHARED ? 25u : 24u);
        EXPECT_EQ(handle, 0u);
        EXPECT_FALSE(markerHeld(vk::login_marker_name(idOf(desc), wanted)));
        done.raise();
        EXPECT_EQ(holder.wait(), 0);
    }
    EXPECT_NE(open("a", VK_OPEN_EXCLUSIVE), 0u) << "free again once the other process closed";
}

// The marker files of both modes, where the named objects are kept.
std::vector<std::filesystem::path> markerFiles(const std::filesystem::path &root,
                                               const st_vk_lock_desc &desc) {
    std::vector<std::filesystem::path> files;
    for (const uint32_t mode : {uint32_t{VK_OPEN_EXCLUSIVE}, uint32_t{VK_OPEN_SHARED}}) {
        const std::string name = vk::login_marker_name(idOf(desc), mode);
        files.push_back(root / "named" /
                        velkor::platform::lock_file_name(velkor::platform::LockKind::marker, name.c_str()));
    }
    return files;
}

// A marker that cannot be looked at might be held: no open may take it for free.
TEST_F(OpenClose, MarkersThatCannotBeOpenedKeepEveryOpenOut) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    for (const std::filesystem::path &file : markerFiles(root(), desc))
        ASSERT_TRUE(std::filesystem::create_directory(file)) << "nothing can open a directory as a marker";
    for (const uint32_t mode :
         {uint32_t{VK_OPEN_EXCLUSIVE}, uint32_t{VK_OPEN_EXCLUSIVE}, uint32_t{VK_OPEN_SHARED}}) {
        SCOPED_TRACE(mode);
        uint32_t handle = 0;
        EXPECT_EQ(vk_open(&desc, mode, &handle), VK_ERROR_SYSTEM_FILE_INVALID_ACCESS);
        EXPECT_EQ(handle, 0u);
    }
    EXPECT_TRUE(heard("a").empty()) << "the lock was not even asked";
}

// Another user makes both marker files first, readable by no one else; the
// opens come from a third user, to whom root's rights do not reach.
TEST_F(OpenClose, MarkersAnotherUserClosedToUsKeepEveryOpenOut) {
    SKIP_WITHOUT_OTHER_USERS();
    namespace fs = std::filesystem;
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a"); // makes root's shared named-object directory
    fs::permissions(root(), fs::perms::owner_all | fs::perms::others_exec);
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root() / "sim"))
        ASSERT_EQ(::chown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chown((root() / "sim").c_str(), kOtherUser, kOtherUser), 0);
    ChildAsUser attacker(kAttacker, [&] {
        for (const fs::path &file : markerFiles(root(), desc))
            if (::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600) < 0)
                return 1;
        return 0;
    });
    ASSERT_EQ(attacker.wait(), 0);

    // Two exclusive opens and a shared one, each in a process of its own that keeps what it got.
    Signal finish;
    std::vector<std::unique_ptr<ChildAsUser>> openers;
    std::vector<std::unique_ptr<ValuePipe>> results;
    for (const uint32_t mode :
         {uint32_t{VK_OPEN_EXCLUSIVE}, uint32_t{VK_OPEN_EXCLUSIVE}, uint32_t{VK_OPEN_SHARED}}) {
        results.push_back(std::make_unique<ValuePipe>());
        const ValuePipe &result = *results.back();
        openers.push_back(std::make_unique<ChildAsUser>(kOtherUser, [&desc, &result, &finish, mode] {
            uint32_t handle = 0;
            result.send(vk_open(&desc, mode, &handle));
            finish.wait();
            return 0;
        }));
        uint32_t status = 0;
        ASSERT_TRUE(results.back()->receive(status));
        EXPECT_EQ(status, VK_ERROR_SYSTEM_FILE_INVALID_ACCESS) << "mode " << mode;
    }
    for (size_t i = 0; i < openers.size(); ++i)
        finish.raise();
    for (auto &opener : openers)
        EXPECT_EQ(opener->wait(), 0);
}

// Two processes open one slow lock at the same moment: whatever the timing,
// they never both get modes that exclude each other.
TEST_F(OpenClose, OpensAtOnceInTwoProcessesNeverBothGetExcludingModes) {
    addLock("a", kPid, vksim::kLinkUsb);
    const st_vk_lock_desc desc = descriptorOf("a");
    edit("a", [](vksim::LockState &state) { state.faults.latency_ms = 60; }); // an open: four exchanges
    const struct {
        uint32_t here, there;
    } pairs[] = {{VK_OPEN_EXCLUSIVE, VK_OPEN_EXCLUSIVE},
                 {VK_OPEN_EXCLUSIVE, VK_OPEN_SHARED},
                 {VK_OPEN_SHARED, VK_OPEN_EXCLUSIVE}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.here) + " here, " + std::to_string(pair.there) + " there");
        Signal go, tried, release;
        ChildProcess other([&] {
            go.wait();
            uint32_t handle = 0;
            const bool opened = vk_open(&desc, pair.there, &handle) == 0;
            tried.raise();
            release.wait();
            return opened && vk_close(handle) == 0 ? 0 : 1;
        });
        go.raise();
        uint32_t handle = 0;
        const bool opened = vk_open(&desc, pair.here, &handle) == 0;
        ASSERT_TRUE(tried.wait());
        release.raise();
        const bool other_opened = other.wait() == 0;
        EXPECT_FALSE(opened && other_opened) << "both processes opened";
        if (opened) {
            EXPECT_EQ(vk_close(handle), 0u);
        }
    }
    EXPECT_EQ(stateOf("a").session.logins, 0u);
}

// Fills the table's free slots with objects of made-up locks; closes them again.
class MadeUpHandles {
public:
    explicit MadeUpHandles(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            vk::DeviceId id{};
            id[0] = 0xEE;
            id[1] = static_cast<uint8_t>(i);
            id[2] = static_cast<uint8_t>(i >> 8);
            vk::HandleTable &table = vk::HandleTable::instance();
            const vk::HandleTable::Reservation kept = table.reserve(id, VK_OPEN_SHARED);
            if (kept.status != 0)
                break;
            handles_.push_back(
                table.publish(kept.slot, std::make_unique<vk::LockHandle>(0, vk::LoginMarker())));
        }
    }
    ~MadeUpHandles() {
        for (const uint32_t handle : handles_)
            vk_close(handle);
    }
    size_t count() const { return handles_.size(); }
    uint32_t last() const { return handles_.back(); }

private:
    std::vector<uint32_t> handles_;
};

TEST_F(OpenClose, WithAll256HandlesInUseANewLockGetsNone) {
    addLock("a", kPid);
    const uint32_t a = open("a");
    const MadeUpHandles others(vk::kHandleSlots);
    EXPECT_EQ(others.count(), vk::kHandleSlots - 1);
    addLock("b", kPid);
    const st_vk_lock_desc b = descriptorOf("b");
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(&b, VK_OPEN_SHARED, &handle), 0x2007u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(stateOf("b").session.logins, 0u);
    EXPECT_FALSE(markerHeld(vk::login_marker_name(idOf(b), VK_OPEN_SHARED)));
    EXPECT_EQ(open("a"), a) << "an open lock is still found";
}

TEST_F(OpenClose, AnOpenLockIsFoundWhereverTheCursorStands) {
    addLock("a", kPid);
    const uint32_t a = open("a");
    // Taking every slot after a's moves the cursor round to the start, below a.
    const MadeUpHandles after(vk::kHandleSlots - a);
    if (after.count() > 0) {
        ASSERT_EQ(after.last(), vk::kHandleSlots);
    }
    EXPECT_EQ(open("a"), a);
}

} // namespace
