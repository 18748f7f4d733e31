// Enumerating, opening and closing simulated locks through the lock handle table.
#include "base/vk_status.h"
#include "child_process.h"
#include "lockapi/handle_table.h"
#include "lockapi/lock_descriptor.h"
#include "lockapi/login_marker.h"
#include "other_users.h"
#include "platform/platform.h"
#include "sim_lock_fixture.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kPid = 0x00C0FFEE;

class OpenClose : public SimLockTest {};

// Whether the lock's marker of `mode` is held anywhere (looking leaves none behind).
bool markerHeld(const st_vk_lock_desc &desc, uint32_t mode) {
    plat_marker *marker = nullptr;
    int existed = 0;
    const uint32_t object =
        mode == VK_OPEN_EXCLUSIVE ? PLAT_OBJECT_EXCLUSIVE_LOGIN : PLAT_OBJECT_SHARED_LOGIN;
    EXPECT_EQ(plat_marker_open(desc.path, object, &marker, &existed), 0u);
    plat_marker_close(marker);
    return existed != 0;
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
        EXPECT_EQ(desc.flags, VK_LOCK_SIMULATED);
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

// A device on the bus is never reported as simulated, whatever the caller's
// array held before.
TEST(LockDescriptor, OnlyASimulatedLocksPathSetsTheFlag) {
    for (const auto &[path, flags] : {std::pair<const char *, uint8_t>{"/dev/hidraw3", 0},
                                      std::pair<const char *, uint8_t>{"sim:usb:a", VK_LOCK_SIMULATED}}) {
        r4_dev_info record{};
        std::strcpy(record.path, path);
        st_vk_lock_desc desc;
        std::memset(&desc, 0xFF, sizeof desc);
        vk::fill_descriptor(record, desc);
        EXPECT_EQ(desc.flags, flags) << path;
    }
}

// The environment the project's programs read, and a full default directory,
// show a program nothing until it asks for simulated locks in code.
TEST_F(OpenClose, SimulatedLocksAreSeenOnlyWhileTheProgramAsksForThem) {
    addLock("a", kPid);
    const std::string directory = dir().root();
    ::setenv("VELKOR_SIM_DIR", directory.c_str(), 1);
    // The test environment's own data home, which nothing else here uses.
    const std::filesystem::path defaultDirectory =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velkor" / "sim";
    std::filesystem::create_directories(defaultDirectory.parent_path());
    std::filesystem::create_directory_symlink(directory, defaultDirectory);

    EXPECT_EQ(vk_use_simulated_locks(""), 0xA004u);
    ASSERT_EQ(vk_use_simulated_locks(nullptr), 0u);
    uint32_t count = 99;
    EXPECT_EQ(vk_enum_locks(nullptr, 8, &count), 0u);
    EXPECT_EQ(count, 0u);
    st_vk_lock_desc byPid{};
    byPid.pid = kPid;
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(&byPid, VK_OPEN_SHARED, &handle), VK_ERROR_NO_PID_DEVICE);

    ASSERT_EQ(vk_use_simulated_locks(directory.c_str()), 0u);
    ASSERT_EQ(vk_open(&byPid, VK_OPEN_SHARED, &handle), 0u);
    opened_.push_back(handle);
    std::filesystem::remove(defaultDirectory);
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
    if (status == 0) {
        vk_close(handle);
    }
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
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(openByPid(kPid), 0u);
    }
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
        if (!c.another_lock) {
            vk_close(before);
        }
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
        if (c.another_lock) {
            vk_close(before);
        }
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
    EXPECT_FALSE(markerHeld(desc, VK_OPEN_SHARED)) << "nothing stays open";

    edit("a", [](vksim::LockState &state) { state.identity.login_value = "00000000"; });
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &handle), 0u);
    opened_.push_back(handle);
    ASSERT_EQ(vk_set_login_value("27182818", 8), 0u);
}

TEST_F(OpenClose, TheHandleAnnouncesItsModeWhileItIsOpen) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    const uint32_t handle = open("a", VK_OPEN_EXCLUSIVE);
    EXPECT_TRUE(markerHeld(desc, VK_OPEN_EXCLUSIVE));
    EXPECT_FALSE(markerHeld(desc, VK_OPEN_SHARED));
    EXPECT_EQ(open("a", VK_OPEN_EXCLUSIVE), handle) << "this process's own marker does not exclude it";
    uint32_t shared = 0;
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &shared), 0x18u) << "exclusive already";
    vk_close(handle);
    vk_close(handle);
    EXPECT_FALSE(markerHeld(desc, VK_OPEN_EXCLUSIVE));
}

TEST_F(OpenClose, ExclusiveAgainstSharedInAnotherProcessFailsAndLeavesNoMarker) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    Signal holding, done;
    for (const uint32_t held_mode : {uint32_t{VK_OPEN_SHARED}, uint32_t{VK_OPEN_EXCLUSIVE}}) {
        SCOPED_TRACE(held_mode);
        ChildProcess holder([&] {
            uint32_t handle = 0;
            if (vk_open(&desc, held_mode, &handle) != 0) {
                return 1;
            }
            holding.raise();
            done.wait();
            return vk_close(handle) == 0 ? 0 : 2;
        });
        ASSERT_TRUE(holding.wait());
        const uint32_t wanted = held_mode == VK_OPEN_SHARED ? VK_OPEN_EXCLUSIVE : VK_OPEN_SHARED;
        uint32_t handle = 0;
        EXPECT_EQ(vk_open(&desc, wanted, &handle), held_mode == VK_OPEN_SHARED ? 25u : 24u);
        EXPECT_EQ(handle, 0u);
        EXPECT_FALSE(markerHeld(desc, wanted));
        done.raise();
        EXPECT_EQ(holder.wait(), 0);
    }
    EXPECT_NE(open("a", VK_OPEN_EXCLUSIVE), 0u) << "free again once the other process closed";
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
            if (kept.status != 0) {
                break;
            }
            handles_.push_back(
                table.publish(kept.slot, std::make_unique<vk::LockHandle>(0, vk::LoginMarker())));
        }
    }
    ~MadeUpHandles() {
        for (const uint32_t handle : handles_) {
            vk_close(handle);
        }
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
    EXPECT_FALSE(markerHeld(b, VK_OPEN_SHARED));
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

namespace {

// Whether the handle may create a data file, as the developer PIN allows.
uint32_t createFile(uint32_t handle) {
    st_vk_lock_file_info info{};
    info.type = VK_FILE_DATA;
    info.access = VK_ACCESS_READ_WRITE;
    info.size = 16;
    std::strcpy(info.name, "created");
    return vk_create_file(handle, &info);
}

// A program that verified the developer PIN and was killed leaves its session
// on the lock; an open while no program holds the lock ends it, while one
// that another program holds open shares that program's session.
TEST_F(OpenClose, AFreshOpenInheritsNoSessionLeftBehind) {
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    Signal verified, done;
    ChildProcess developer([&] {
        uint32_t handle = 0;
        if (vk_open(&desc, VK_OPEN_SHARED, &handle) != 0 ||
            vk_verify_pin(handle, VK_PIN_DEVELOPER, kDeveloperPin) != 0) {
            return 1;
        }
        verified.raise();
        done.wait(60000);
        return 0;
    });
    ASSERT_TRUE(verified.wait());

    const uint32_t sharing = open("a");
    EXPECT_EQ(createFile(sharing), 0u) << "the live developer's session is shared";
    vk_close(sharing);
    opened_.pop_back();

    developer.kill();
    developer.wait();
    ASSERT_EQ(stateOf("a").session.verified_pin, 2u) << "the killed program left its session behind";
    const uint32_t fresh = open("a");
    EXPECT_NE(createFile(fresh), 0u) << "no PIN was given to this open";
    const vksim::LockState state = stateOf("a");
    EXPECT_EQ(state.session.verified_pin, 0u);
    EXPECT_EQ(state.session.logins, 1u) << "only this open's login";
}

} // namespace

namespace {

// Another program stopped in the middle of an exchange with the lock at
// `path`: it holds the lock's communication mutex, says so, and stops.
std::function<int()> stoppedHoldingTheMutex(const char *path, const Signal &holding) {
    return [path, &holding] {
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open(path, PLAT_OBJECT_COMMUNICATION, &mutex) != PLAT_OK ||
            plat_mutex_lock(mutex, 0) != PLAT_OK) {
            return 1;
        }
        holding.raise();
        ::raise(SIGSTOP);
        return 0;
    };
}

// Another program stopped (^Z, a debugger) in the middle of an exchange keeps
// the lock's communication mutex: every call that needs the lock ends busy,
// also one that would wait for it several times, and none reports a result
// it did not get.
TEST_F(OpenClose, CallsWaitingOnAStoppedProgramEndBusy) {
    ::setenv("VELKOR_NAMED_WAIT_MS", "300", 1);
    addLock("a", kPid);
    const st_vk_lock_desc desc = descriptorOf("a");
    const uint32_t handle = open("a");
    Signal holding;
    ChildProcess holder(stoppedHoldingTheMutex(desc.path, holding));
    ASSERT_TRUE(holding.wait());

    uint8_t status[12];
    EXPECT_EQ(vk_get_device_status(handle, status), VK_ERROR_DEVICE_BUSY_TIMEOUT);
    // Its own process's operation on the handle is in the way of a second thread too.
    uint32_t second = 0;
    std::thread other([&] {
        uint8_t own[12];
        second = vk_get_device_status(handle, own);
    });
    EXPECT_EQ(vk_get_device_status(handle, status), VK_ERROR_DEVICE_BUSY_TIMEOUT);
    other.join();
    EXPECT_EQ(second, VK_ERROR_DEVICE_BUSY_TIMEOUT);
    // An open reads the lock's identity twice, and waits for the lock each time.
    vk_close(handle); // its logout cannot reach the lock either
    opened_.clear();
    uint32_t opened = 0;
    EXPECT_EQ(vk_open(&desc, VK_OPEN_SHARED, &opened), VK_ERROR_DEVICE_BUSY_TIMEOUT);
    EXPECT_EQ(opened, 0u);
    holder.kill();
    holder.wait();
    EXPECT_NE(open("a"), 0u) << "works again once the holder has gone";
    ::unsetenv("VELKOR_NAMED_WAIT_MS");
}

// A lock whose communication mutex another program holds past the wait limit
// is reported busy wherever it is looked for, within one wait each: listed
// unidentified, identified as busy without another wait, and an open by its
// PID alone ends busy. The lock beside it is listed and opened as usual.
TEST_F(OpenClose, ALockAnotherProgramHoldsIsReportedBusy) {
    ::setenv("VELKOR_NAMED_WAIT_MS", "300", 1);
    addLock("held", kPid);
    addLock("free", 0x4444);
    const st_vk_lock_desc held = descriptorOf("held");
    Signal holding;
    ChildProcess holder(stoppedHoldingTheMutex(held.path, holding));
    ASSERT_TRUE(holding.wait());

    std::vector<st_vk_lock_desc> descs(2);
    uint32_t count = 0;
    ASSERT_EQ(vk_enum_locks(descs.data(), 2, &count), 0u);
    ASSERT_EQ(count, 2u);
    ASSERT_STREQ(descs[0].path, "sim:hid:free");
    ASSERT_STREQ(descs[1].path, "sim:hid:held");

    st_vk_lock_desc byPid{};
    byPid.pid = kPid;
    uint32_t handle = 0;
    EXPECT_EQ(vk_open(&byPid, VK_OPEN_SHARED, &handle), VK_ERROR_DEVICE_BUSY_TIMEOUT);
    EXPECT_EQ(handle, 0u);
    EXPECT_NE(open("free"), 0u);

    // The listing's answer stands: the lock is not asked (and waited for)
    // again, so it is still busy although the holder has gone by now.
    holder.kill();
    holder.wait();
    uint32_t statuses[2] = {7, 7};
    ASSERT_EQ(vk_identify_locks(descs.data(), 2, statuses), 0u);
    EXPECT_EQ(statuses[0], 0u);
    EXPECT_EQ(descs[0].pid, 0x4444u);
    EXPECT_EQ(statuses[1], VK_ERROR_DEVICE_BUSY_TIMEOUT);

    ASSERT_EQ(vk_open(&byPid, VK_OPEN_SHARED, &handle), 0u) << "found once the holder has gone";
    opened_.push_back(handle);
    ::unsetenv("VELKOR_NAMED_WAIT_MS");
}

} // namespace
