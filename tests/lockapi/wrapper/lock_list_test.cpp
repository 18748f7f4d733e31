// LockList and LockEntry against simulated locks: what an entry loads, how reloads fail, and how
// the list follows locks as they come and go.
#include "sim_lock_fixture.h"
#include "wrapper/lock_list.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <ostream>

// Lets gtest print QString values as quoted text in failure messages; it is found by
// argument-dependent lookup in the global namespace.
void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using vksim::LockState;

constexpr uint32_t kPidA = 0x11111111;
constexpr uint32_t kPidB = 0x22222222;
// Same length as kDeveloperPin, 24 characters.
constexpr char kChangedDeveloperPin[] = "111122223333444455556666";

// Serial 00 01 ... 0F plus `first` in the first byte, so each lock's is known.
vksim::Serial serialStartingWith(uint8_t first) {
    vksim::Serial serial{};
    for (uint8_t i = 0; i < serial.size(); ++i) {
        serial[i] = i;
    }
    // E.g. first 0xA0 gives the serial A0 01 02 ... 0F.
    serial[0] = first;
    return serial;
}

QString serialText(uint8_t first) {
    // Two upper-case hex digits with zero padding, then the fixed tail: e.g. 0x0C gives
    // "0C0102030405060708090A0B0C0D0E0F".
    return QStringLiteral("%1").arg(first, 2, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral("0102030405060708090A0B0C0D0E0F");
}

// The simulator's housing number: "SIM" and the serial in hex.
QString housingNumberOf(uint8_t first) {
    // Lower case after "SIM": e.g. 0xA0 gives "SIMa00102030405060708090a0b0c0d0e0f".
    return QStringLiteral("SIM") + serialText(first).toLower();
}

std::vector<QString> serialsOf(const LockList &list) {
    std::vector<QString> serials;
    for (const LockEntry *entry : list.entries()) {
        serials.push_back(entry->serialNumber());
    }
    return serials;
}

bool handleIsOpen(uint32_t handle) {
    uint8_t status[12] = {};
    // A handle counts as open when a status query on it succeeds; 0 is never queried.
    return handle != 0 && vk_get_device_status(handle, status) == 0;
}

class LockListTest : public SimLockTest {
protected:
    void addLockWithSerial(const std::string &name, uint32_t pid, uint8_t first,
                           uint8_t links = vksim::kLinkHid) {
        vksim::NewLock lock;
        lock.name = name;
        lock.pid = pid;
        lock.links = links;
        // A fixed serial per lock lets the tests find entries by serial and check their order.
        lock.serial = serialStartingWith(first);
        ASSERT_EQ(vksim::new_lock(dir(), lock), "");
    }
    void unplug(const std::string &name) { ASSERT_EQ(vksim::unplug_lock(dir(), name), ""); }
    void plug(const std::string &name) { ASSERT_EQ(vksim::plug_lock(dir(), name), ""); }
};

TEST_F(LockListTest, BuildLoadsEveryFieldOfEachLockInEnumerationOrder) {
    addLockWithSerial("a", kPidA, 0xA0);
    // On both links: its USB interface enumerates first, its HID one after a's; one entry all the same.
    addLockWithSerial("b", kPidB, 0xB0, vksim::kLinkBoth);
    edit("b", [](LockState &state) {
        state.identity.production_date = 1700000000;
        state.pins.developer.value = kChangedDeveloperPin;
        state.pins.developer_changed = true;
    });

    LockList list;
    ASSERT_EQ(list.build(), 0u);
    // b comes first because its USB interface enumerates before a's HID one, and it still has only
    // one entry despite its two links.
    ASSERT_EQ(serialsOf(list), (std::vector<QString>{serialText(0xB0), serialText(0xA0)}));

    const LockEntry &a = *list.entries()[1];
    EXPECT_NE(a.handle(), 0u);
    EXPECT_EQ(a.pid(), kPidA);
    EXPECT_TRUE(a.isUserLock());
    EXPECT_EQ(a.housingNumber(), housingNumberOf(0xA0));
    EXPECT_EQ(a.firmwareVersion(), QStringLiteral("2.3.0.1"));
    // The simulated lock's default capacity is 64 KiB, all of it free while it holds no files.
    EXPECT_EQ(a.totalCapacity(), 64u * 1024);
    EXPECT_EQ(a.freeCapacity(), 64u * 1024);
    EXPECT_FALSE(a.developerPinChanged());
    EXPECT_FALSE(a.userPinFlag());
    EXPECT_FALSE(a.developerPinVerified());
    EXPECT_FALSE(a.userPinVerified());

    const LockEntry &b = *list.entries()[0];
    EXPECT_EQ(b.pid(), kPidB);
    EXPECT_EQ(b.productionTime(), 1700000000u);
    EXPECT_TRUE(b.developerPinChanged());
    EXPECT_FALSE(b.userPinFlag());
}

TEST_F(LockListTest, ALoadAsksTheLockForEachItemAndTheStatusBlockOnce) {
    addLockWithSerial("a", kPidA, 0xA0);
    LockEntry entry(descriptorOf("a"));
    ASSERT_EQ(entry.ensureOpen(), 0u);
    // Drains the transcript so the commands sent by opening are not counted as the load's.
    heard("a"); // what opening sent is not the load's
    entry.loadAll();
    vk_close(entry.handle());

    constexpr int kInformationItem = 0x12;
    constexpr int kStatusBlock = 0x13;
    constexpr int kFileList = 0x31;           // the count of files, then a name per file: none here
    std::map<std::pair<int, int>, int> asked; // opcode and, for an item, its number
    for (const HeardCommand &command : heard("a")) {
        // Information items are keyed by opcode and item number, all other commands by opcode
        // alone. Any item asked twice therefore shows up as a count above 1.
        ++asked[{command.opcode, command.opcode == kInformationItem ? command.flag : 0}];
    }
    for (const auto &[command, times] : asked) {
        EXPECT_EQ(times, 1) << "opcode " << command.first << " item " << command.second;
    }
    // The items the entry keeps (PID, production time, capacities, firmware, housing number, PIN
    // flags, kind), the status block and the file list.
    std::vector<std::pair<int, int>> expected;
    // Items 1 and 8 are absent: the load must not ask for them.
    for (const int item : {0, 2, 3, 4, 5, 6, 7, 9}) {
        expected.emplace_back(kInformationItem, item);
    }
    expected.emplace_back(kStatusBlock, 0);
    expected.emplace_back(kFileList, 0);
    std::vector<std::pair<int, int>> commands;
    for (const auto &entryAsked : asked) {
        commands.push_back(entryAsked.first);
    }
    // The map's keys come out already sorted, so only expected needs sorting before the two lists
    // are compared.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(commands, expected);
}

TEST_F(LockListTest, PidAndPinStatesFollowTheLock) {
    addLockWithSerial("a", kPidA, 0xA0);
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry &entry = *list.entries()[0];

    ASSERT_EQ(vk_verify_pin(entry.handle(), VK_PIN_USER, kUserPin), 0u);
    EXPECT_EQ(entry.reloadVerifiedPins(), 0u);
    EXPECT_TRUE(entry.userPinVerified());
    EXPECT_FALSE(entry.developerPinVerified());

    ASSERT_EQ(vk_verify_pin(entry.handle(), VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    ASSERT_EQ(vk_change_pin(entry.handle(), VK_PIN_DEVELOPER, 0, kDeveloperPin, kChangedDeveloperPin), 0u);
    ASSERT_EQ(vk_change_pin(entry.handle(), VK_PIN_USER, 0, "", "12345678"), 0u);
    const char seed[] = "velkor seed";
    // The length leaves out the terminating NUL, so only the 11 seed characters are sent.
    ASSERT_EQ(vk_set_pid(entry.handle(), seed, sizeof seed - 1), 0u);
    // Each reload is called through a member pointer; every one must succeed before the fields are
    // checked.
    for (auto reload : {&LockEntry::reloadVerifiedPins, &LockEntry::reloadPinFlags, &LockEntry::reloadPid}) {
        EXPECT_EQ((entry.*reload)(), 0u);
    }
    EXPECT_TRUE(entry.developerPinVerified());
    EXPECT_FALSE(entry.userPinVerified());
    EXPECT_TRUE(entry.developerPinChanged());
    EXPECT_TRUE(entry.userPinFlag());
    // Setting a seed gives the lock a new PID. reloadPid must take the lock's value and also
    // update the entry's descriptor.
    EXPECT_EQ(entry.pid(), stateOf("a").identity.pid);
    EXPECT_NE(entry.pid(), kPidA);
    EXPECT_EQ(entry.descriptor().pid, entry.pid());
}

TEST_F(LockListTest, FilesAreListedWithTheirRecordsAndNames) {
    addLockWithSerial("a", kPidA, 0xA0);
    const uint32_t developer = openAsDeveloper("a");
    const auto create = [&](const char *name, uint32_t size) {
        st_vk_lock_file_info info{};
        // A name longer than the field is cut one byte short of it, leaving the zeroed last byte
        // as the terminator; "sixteen-chars-ab" is 16 characters.
        std::memcpy(info.name, name, std::min(std::strlen(name), sizeof info.name - 1));
        info.type = VK_FILE_DATA;
        info.access = VK_ACCESS_READ_WRITE;
        info.size = size;
        return vk_create_file(developer, &info);
    };
    ASSERT_EQ(create("alpha", 10), 0u);
    ASSERT_EQ(create("sixteen-chars-ab", 300), 0u);

    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry &entry = *list.entries()[0];
    ASSERT_EQ(entry.files().size(), 2u);
    const LockFileEntry &first = entry.files().front();
    EXPECT_EQ(first.name, QStringLiteral("alpha"));
    EXPECT_EQ(first.info.size, 10u);
    EXPECT_EQ(first.info.type, VK_FILE_DATA);
    EXPECT_EQ(first.info.access, VK_ACCESS_READ_WRITE);
    EXPECT_EQ(entry.files().back().name, QStringLiteral("sixteen-chars-ab"));
    // The two files take 10 + 300 = 310 bytes, leaving 65536 − 310 = 65226 free.
    EXPECT_EQ(entry.freeCapacity(), 64u * 1024 - 310);

    ASSERT_EQ(create("beta", 1), 0u);
    // beta was created after the build, so only the reload shows it.
    EXPECT_EQ(entry.reloadFiles(), 0u);
    EXPECT_EQ(entry.files().size(), 3u);

    unplug("a");
    const uint32_t status = entry.reloadFiles();
    // The failure carries the lock family 0x02 in its top byte and a non-zero code below it, and
    // the failed reload leaves the file list empty.
    EXPECT_EQ(status & 0xFF000000u, 0x02000000u);
    EXPECT_NE(status, 0x02000000u);
    EXPECT_TRUE(entry.files().empty());
}

TEST_F(LockListTest, FailedReloadsReportTheLockClassAndClearOnlyWhatTheyClear) {
    addLockWithSerial("a", kPidA, 0xA0);
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry &entry = *list.entries()[0];
    ASSERT_EQ(vk_verify_pin(entry.handle(), VK_PIN_DEVELOPER, kDeveloperPin), 0u);
    ASSERT_EQ(entry.reloadVerifiedPins(), 0u);
    // The lock is gone from here on, so every reload in the table below fails.
    unplug("a");

    const struct {
        const char *what;
        uint32_t (LockEntry::*reload)();
        std::function<bool(const LockEntry &)> fieldAfterwards;
    } cases[] = {
        {"PID kept", &LockEntry::reloadPid, [](const LockEntry &e) { return e.pid() == kPidA; }},
        {"firmware kept", &LockEntry::reloadFirmwareVersion,
         [](const LockEntry &e) { return e.firmwareVersion() == QStringLiteral("2.3.0.1"); }},
        {"user lock kept", &LockEntry::reloadUserLock, [](const LockEntry &e) { return e.isUserLock(); }},
        {"housing number emptied", &LockEntry::reloadHousingNumber,
         [](const LockEntry &e) { return e.housingNumber().isEmpty(); }},
        {"total capacity cleared", &LockEntry::reloadTotalCapacity,
         [](const LockEntry &e) { return e.totalCapacity() == 0; }},
        {"free capacity cleared", &LockEntry::reloadFreeCapacity,
         [](const LockEntry &e) { return e.freeCapacity() == 0; }},
        {"production time cleared", &LockEntry::reloadProductionTime,
         [](const LockEntry &e) { return e.productionTime() == 0; }},
        {"verified flag cleared", &LockEntry::reloadVerifiedPins,
         [](const LockEntry &e) { return !e.developerPinVerified(); }},
    };
    for (const auto &c : cases) {
        // Each reload must fail with a lock-family status. The check then shows whether that field
        // kept its earlier value or was cleared.
        const uint32_t status = (entry.*c.reload)();
        EXPECT_NE(status, 0u) << c.what;
        EXPECT_EQ(status & 0xFF000000u, 0x02000000u) << c.what;
        EXPECT_TRUE(c.fieldAfterwards(entry)) << c.what;
    }
}

TEST_F(LockListTest, ALockThatCannotBeOpenedIsListedWithHandleZero) {
    addLockWithSerial("a", kPidA, 0xA0);
    // A changed login value makes the API's login fail, yet the enumeration still lists the lock
    // by its serial.
    edit("a", [](LockState &state) { state.identity.login_value = "00000000"; });
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    ASSERT_EQ(list.entries().size(), 1u);
    LockEntry &entry = *list.entries()[0];
    EXPECT_EQ(entry.handle(), 0u);
    EXPECT_EQ(entry.serialNumber(), serialText(0xA0));
    // Each ensureOpen tries again and fails with a lock-family status; the second call is made
    // only to see that it is non-zero.
    EXPECT_EQ(entry.ensureOpen() & 0xFF000000u, 0x02000000u);
    EXPECT_NE(entry.ensureOpen(), 0u);
}

TEST_F(LockListTest, RefreshKeepsAttachedLocksAndTheirHandles) {
    addLockWithSerial("a", kPidA, 0xA0);
    addLockWithSerial("b", kPidB, 0xB0);
    LockList list;
    std::vector<LockEntry *> added;
    // On an empty list the first refresh adds every lock, reported in the list's own order.
    ASSERT_EQ(list.refresh(&added), 0u);
    ASSERT_EQ(added, list.entries());
    const std::vector<LockEntry *> first = list.entries();
    const uint32_t handleA = first[0]->handle(), handleB = first[1]->handle();

    // Two rounds show that repeated refreshes keep the same entry objects and the same open
    // handles.
    for (int round = 0; round < 2; ++round) {
        added.clear();
        ASSERT_EQ(list.refresh(&added), 0u);
        EXPECT_TRUE(added.empty());
        EXPECT_EQ(list.entries(), first);
        EXPECT_EQ(first[0]->handle(), handleA);
        EXPECT_EQ(first[1]->handle(), handleB);
        EXPECT_TRUE(handleIsOpen(handleA));
        EXPECT_TRUE(handleIsOpen(handleB));
    }
}

TEST_F(LockListTest, RefreshRemovesExactlyTheUnpluggedLockAndAddsNewOnesAtTheEnd) {
    addLockWithSerial("a", kPidA, 0xA0);
    addLockWithSerial("b", kPidB, 0xB0);
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry *b = list.entries()[1];
    const uint32_t handleA = list.entries()[0]->handle(), handleB = b->handle();

    unplug("a");
    std::vector<LockEntry *> added;
    ASSERT_EQ(list.refresh(&added), 0u);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(list.entries(), std::vector<LockEntry *>{b});
    EXPECT_EQ(list.findBySerialNumber(serialText(0xA0)), nullptr);
    // The refresh already closed a's handle, so closing it again must fail.
    EXPECT_NE(vk_close(handleA), 0u) << "the unplugged lock's handle was left open";
    EXPECT_TRUE(handleIsOpen(handleB));

    plug("a");
    // Serial 0x0C enumerates first, yet it is appended after the surviving entry, and so is a when
    // it returns: added holds 0C then A0.
    addLockWithSerial("0c", kPidA, 0x0C); // enumerates first, yet joins at the end
    ASSERT_EQ(list.refresh(&added), 0u);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(serialsOf(list), (std::vector<QString>{serialText(0xB0), serialText(0x0C), serialText(0xA0)}));
    EXPECT_EQ(added[0], list.findBySerialNumber(serialText(0x0C)));
    EXPECT_EQ(added[0]->pid(), kPidA);
    EXPECT_TRUE(handleIsOpen(added[1]->handle()));
}

TEST_F(LockListTest, RemovingAnEntryClosesItsHandle) {
    addLockWithSerial("a", kPidA, 0xA0);
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry *entry = list.findBySerialNumber(serialText(0xA0));
    ASSERT_NE(entry, nullptr);
    const uint32_t handle = entry->handle();

    LockEntry stranger(descriptorOf("a"));
    // An entry that does not belong to the list is ignored, and the list keeps its one entry.
    list.removeEntry(&stranger); // not one of the list's: nothing happens
    EXPECT_EQ(list.entries().size(), 1u);

    list.removeEntry(entry);
    EXPECT_TRUE(list.entries().empty());
    // Removing an entry from the list also closes its handle.
    EXPECT_FALSE(handleIsOpen(handle));
}

TEST_F(LockListTest, LettingGoClosesTheHandleOnTheEntrysWorkerAfterItsWork) {
    addLockWithSerial("a", kPidA, 0xA0);
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry *entry = list.entries()[0];
    const uint32_t handle = entry->handle();
    ASSERT_TRUE(handleIsOpen(handle));
    // Work still queued for the lock keeps its handle until it is done.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> openDuringWork{false};
    // The queued task waits up to 30 seconds for the release, then records whether the handle was
    // still open while it ran.
    entry->worker().post([released, handle, &openDuringWork]() {
        released.wait_for(std::chrono::seconds(30));
        openDuringWork = handleIsOpen(handle);
    });

    // letGo takes the entry off the list at once; its handle is closed on its worker only after
    // the task queued before it.
    list.letGo(entry);
    EXPECT_TRUE(list.entries().empty());
    release.set_value();
    // Waits for the deferred close to finish before checking the handle.
    list.closingHandles().waitUntilClosed();
    EXPECT_TRUE(openDuringWork);
    EXPECT_FALSE(handleIsOpen(handle));
}

TEST_F(LockListTest, ACopyIsASnapshotThatOutlivesItsEntry) {
    addLockWithSerial("a", kPidA, 0xA0);
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    // The copy keeps the loaded fields, but the handle it holds is closed by the list's clear.
    const LockEntry copy = *list.entries()[0];
    list.clear();
    EXPECT_EQ(copy.serialNumber(), serialText(0xA0));
    EXPECT_EQ(copy.housingNumber(), housingNumberOf(0xA0));
    EXPECT_FALSE(handleIsOpen(copy.handle()));
}

TEST_F(LockListTest, TheProcessListReadsEachSwitchAndLogsOutAtExit) {
    addLockWithSerial("a", kPidA, 0xA0);
    addLockWithSerial("b", kPidB, 0xB0);
    // Drains what adding the locks left in a's transcript.
    heard("a");
    // The build runs in a child process that exits normally with code 0 only if both entries were
    // found. The transcripts then show what the process list did at exit.
    EXPECT_EXIT(
        {
            LockList::instance().build();
            std::exit(LockList::instance().entries().size() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    for (const std::string name : {"a", "b"}) {
        const std::vector<HeardCommand> commands = heard(name);
        ASSERT_FALSE(commands.empty()) << name;
        // At exit, the last command each lock hears must be opcode 0x11 with flag 0, and no login
        // may be left on it.
        EXPECT_EQ(commands.back().opcode, 0x11) << name << ": the switch was not read last";
        EXPECT_EQ(commands.back().flag, 0) << name;
        EXPECT_EQ(stateOf(name).session.logins, 0u) << name << ": its handle was left open";
    }
}

// The goodbyes at exit run on the locks' own workers: two slow locks take about as long as one.
TEST_F(LockListTest, AtExitASlowLockHoldsUpNoOtherLocksGoodbye) {
    // Builds a list, then gives each named lock a 60 ms latency after the build, so only the
    // goodbyes are slowed. Destroying the list is what gets timed.
    const auto goodbyeTime = [this](const std::vector<std::string> &names) {
        std::optional<LockList> list(std::in_place);
        EXPECT_EQ(list->build(), 0u);
        for (const std::string &name : names) {
            edit(name, [](LockState &state) { state.faults.latency_ms = 60; });
        }
        const auto start = std::chrono::steady_clock::now();
        list.reset();
        const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() - start;
        for (const std::string &name : names) {
            EXPECT_EQ(stateOf(name).session.logins, 0u) << name << ": its handle was left open";
        }
        return time.count();
    };
    addLockWithSerial("a", kPidA, 0xA0);
    const double one = goodbyeTime({"a"});
    // a's latency is reset before the two-lock round builds its list.
    edit("a", [](LockState &state) { state.faults.latency_ms = 0; });
    addLockWithSerial("b", kPidB, 0xB0);
    const double two = goodbyeTime({"a", "b"});
    // Goodbyes run one after another would take about twice as long; e.g. if one slow lock takes
    // 70 ms, two must finish under 112 ms.
    EXPECT_LT(two, 1.6 * one) << "ms for two slow locks against one: one goodbye after the other";
}

} // namespace

// The enumeration's details end at the first lock that fails. Each lock after it is asked who it is
// on its own as its entry is read (a lock on two links still one entry); the one that failed keeps
// an entry of its own, known by its path, with why.
TEST_F(LockListTest, ALockThatFailsHidesNoOtherAndKeepsAnEntryOfItsOwn) {
    // Listed in this order: sim:usb:a, sim:usb:b, sim:hid:b, sim:hid:c.
    addLockWithSerial("a", kPidA, 0xA0, vksim::kLinkUsb);
    // Gives b two links, so it is listed twice but must still get one entry.
    addLockWithSerial("b", kPidA, 0xB0, vksim::kLinkBoth);
    addLockWithSerial("c", kPidB, 0xC0);
    const auto failEveryRequest = [this](bool fail) {
        edit("a", [fail](LockState &state) {
            // Makes every request to a fail, for far more requests than the test makes.
            state.faults.status_word = fail ? 20 : 0;
            state.faults.status_count = fail ? 100000 : 0;
        });
    };
    failEveryRequest(true);
    LockList list;
    ASSERT_EQ(list.build(), 0u);

    const std::vector<LockEntry *> entries = list.entries();
    ASSERT_EQ(entries.size(), 3u);
    LockEntry &faulty = *entries[0];
    EXPECT_FALSE(faulty.identityRead());
    EXPECT_EQ(faulty.serialNumber(), QString());
    // With no serial read, the entry is keyed by "path:" plus its path.
    EXPECT_EQ(faulty.identityKey(), QStringLiteral("path:sim:usb:a"));
    EXPECT_EQ(faulty.path(), QStringLiteral("sim:usb:a"));
    EXPECT_EQ(faulty.identifyFailure() & 0xFF000000u, 0x02000000u);
    EXPECT_NE(faulty.identifyFailure(), 0x02000000u);
    // Never opened: every unread lock looks alike to the lock API.
    EXPECT_EQ(faulty.ensureOpen(), faulty.identifyFailure());
    EXPECT_EQ(faulty.handle(), 0u);
    // The failed lock keeps its own place in the list, with an empty serial.
    EXPECT_EQ(serialsOf(list), (std::vector<QString>{QString(), serialText(0xB0), serialText(0xC0)}));
    for (LockEntry *healthy : {entries[1], entries[2]}) {
        EXPECT_EQ(healthy->identifyFailure(), 0u);
        EXPECT_TRUE(healthy->hasRead(LockInfo::TotalCapacity));
        EXPECT_TRUE(handleIsOpen(healthy->handle()));
    }
    EXPECT_EQ(entries[2]->pid(), kPidB);
    EXPECT_EQ(list.findByIdentityKey(QStringLiteral("path:sim:usb:a")), entries[0]);

    // Read the next time the enumeration reads it, in its entry, told of first; the others stay.
    failEveryRequest(false);
    const uint32_t handleB = entries[1]->handle();
    std::vector<std::pair<LockEntry *, LockList::Change>> told;
    // Records each entry the refresh reports and the kind of change.
    const auto lettingGo = [&told](LockEntry &entry, LockList::Change change) {
        told.emplace_back(&entry, change);
    };
    std::vector<LockEntry *> added;
    ASSERT_EQ(list.refresh(&added, lettingGo), 0u);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(list.entries(), entries);
    ASSERT_EQ(told.size(), 1u);
    // The only change reported is a being read again, and it keeps its original entry object.
    EXPECT_EQ(told[0], std::make_pair(entries[0], LockList::Change::ReadingAgain));
    EXPECT_EQ(serialsOf(list), (std::vector<QString>{serialText(0xA0), serialText(0xB0), serialText(0xC0)}));
    EXPECT_EQ(entries[0]->identifyFailure(), 0u);
    EXPECT_TRUE(handleIsOpen(entries[0]->handle()));

    // A lock read before keeps its entry, and its handle, when an enumeration does not read it.
    failEveryRequest(true);
    told.clear();
    // refresh accepts a null list of additions.
    ASSERT_EQ(list.refresh(nullptr, lettingGo), 0u);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(serialsOf(list), (std::vector<QString>{serialText(0xA0), serialText(0xB0), serialText(0xC0)}));
    // b's handle is left untouched by a refresh in which a fails again.
    EXPECT_EQ(entries[1]->handle(), handleB);
}

TEST_F(LockListTest, ALockThatLeftAndCameBackIsOpenedAnew) {
    addLockWithSerial("a", kPidA, 0xA0);
    addLockWithSerial("b", kPidB, 0xB0);
    edit("a", [](LockState &state) {
        state.pins.developer.value = kChangedDeveloperPin;
        state.pins.developer_changed = true;
    });
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry *a = list.entries()[0];
    LockEntry *b = list.entries()[1];
    ASSERT_EQ(vk_verify_pin(a->handle(), VK_PIN_DEVELOPER, kChangedDeveloperPin), 0u);
    ASSERT_EQ(a->reloadVerifiedPins(), 0u);
    ASSERT_TRUE(a->developerPinVerified());
    const uint32_t handleB = b->handle();

    unplug("a");
    // Unplugged and plugged back between refreshes, so the lock is still attached when the next
    // refresh runs.
    plug("a");
    // Still attached, so the refresh keeps the entry, with a handle that leads nowhere.
    ASSERT_EQ(list.refresh(), 0u);
    EXPECT_EQ(list.entries(), (std::vector<LockEntry *>{a, b}));
    // The entry is kept, but its old handle no longer reaches the lock.
    EXPECT_FALSE(a->answers());

    // Told apart by their handles alone, as the window does off its thread.
    EXPECT_FALSE(LockEntry::answersOn(a->handle()));
    EXPECT_TRUE(LockEntry::answersOn(handleB));
    // reopen takes a new handle and reads the lock again.
    a->reopen();
    EXPECT_TRUE(a->answers());
    // Read again: the lock forgot the verification when it lost power.
    EXPECT_FALSE(a->developerPinVerified());
    EXPECT_TRUE(a->developerPinChanged());
    EXPECT_EQ(b->handle(), handleB);
    EXPECT_TRUE(b->answers());
}

TEST_F(LockListTest, WhatALockDidNotTellIsKnownAsNotRead) {
    addLockWithSerial("a", kPidA, 0xA0);
    edit("a", [](LockState &state) { state.identity.login_value = "00000000"; });
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry &entry = *list.entries()[0];
    // The enumeration read the identity; the lock, refusing the login, told nothing else.
    EXPECT_TRUE(entry.identityRead());
    EXPECT_TRUE(entry.hasRead(LockInfo::Pid));
    EXPECT_EQ(entry.pid(), kPidA);
    for (const LockInfo info : {LockInfo::UserLock, LockInfo::HousingNumber, LockInfo::FirmwareVersion,
                                LockInfo::TotalCapacity, LockInfo::FreeCapacity, LockInfo::ProductionTime}) {
        EXPECT_FALSE(entry.hasRead(info)) << static_cast<int>(info);
    }
    // The open failure is the lock family plus the raw status 0x000E.
    EXPECT_EQ(entry.openFailure(), 0x0200000Eu);

    // Restores a login value equal to kUserPin's text, so the reopen succeeds.
    edit("a", [](LockState &state) { state.identity.login_value = "27182818"; });
    entry.reopen();
    EXPECT_EQ(entry.openFailure(), 0u);
    for (const LockInfo info :
         {LockInfo::Pid, LockInfo::UserLock, LockInfo::HousingNumber, LockInfo::FirmwareVersion,
          LockInfo::TotalCapacity, LockInfo::FreeCapacity, LockInfo::ProductionTime}) {
        EXPECT_TRUE(entry.hasRead(info)) << static_cast<int>(info);
    }
    EXPECT_EQ(entry.housingNumber(), housingNumberOf(0xA0));
}

TEST_F(LockListTest, TriesLeftAreReadForEachPin) {
    addLockWithSerial("a", kPidA, 0xA0);
    edit("a", [](LockState &state) {
        // The user PIN gets a retry limit of 5 and the developer PIN 9, and both start with all
        // their tries left.
        state.pins.user.retry_limit = state.pins.user.tries_left = 5;
        state.pins.developer.retry_limit = state.pins.developer.tries_left = 9;
    });
    LockList list;
    ASSERT_EQ(list.build(), 0u);
    LockEntry &entry = *list.entries()[0];
    // One wrong user PIN costs one user try, 5 down to 4, and leaves the developer's 9 untouched.
    EXPECT_EQ(vk_verify_pin(entry.handle(), VK_PIN_USER, "00000000"), uint32_t(VK_ERROR_PIN));
    uint16_t user = 0, developer = 0;
    ASSERT_EQ(entry.readTriesLeft(VK_PIN_USER, user), 0u);
    ASSERT_EQ(entry.readTriesLeft(VK_PIN_DEVELOPER, developer), 0u);
    EXPECT_EQ(user, 4u);
    EXPECT_EQ(developer, 9u);
}
