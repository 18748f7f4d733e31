// Opening a lock into a device handle, closing it, and refusing handles that
// are not open.
#include "base/vk_status.h"
#include "comm/dev_locks.h"
#include "core/trace.h"
#include "sim_locks.h"

#include <cstring>
#include <thread>

namespace {

// The trace hook takes numbers only, so no secret bytes can be handed to it.
static_assert(!std::is_constructible_v<core::TraceArg, const char *, const uint8_t *>);
static_assert(!std::is_constructible_v<core::TraceArg, const char *, const char *>);

constexpr uint32_t kPid = 0x13572468;

// Adds nothing to SimLocks, so each test starts from an empty private simulator directory and adds
// only the locks it needs.
class OpenClose : public SimLocks {};

// Whether another thread could take the device's communication mutex now.
bool communicationMutexIsFree(const char *path) {
    // The probe makes its own CommMutex from the path instead of reusing one, so it sees whatever
    // is held under that name; the acquire's timeout of 0 reports at once instead of waiting.
    bool free = false;
    std::thread other([&] {
        CommMutex *mutex = nullptr;
        // If creation fails, ASSERT_EQ returns from the lambda only, so free stays false and the
        // test has already failed.
        ASSERT_EQ(commmutex_Create(path, &mutex), 0u);
        free = commmutex_Acquire(mutex, 0) == 0;
        // The mutex is released only when the probe took it, so the probe leaves it as it found
        // it.
        if (free) {
            commmutex_Release(mutex);
        }
        commmutex_Destroy(mutex);
    });
    other.join();
    return free;
}

TEST_F(OpenClose, OpensOverEachLinkReadingItems0And65) {
    addLock("both", kPid, vksim::kLinkBoth);
    for (const char *path : {"sim:usb:both", "sim:hid:both"}) {
        SCOPED_TRACE(path);
        const DevInfo record = recordOf(path);
        R4HANDLE handle = 0;
        ASSERT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle), 0u);
        EXPECT_NE(handle, 0u);
        // heard empties the transcript, so each path's iteration sees only the requests its own
        // open sent.
        const std::vector<Heard> requests = heard("both");
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].command_class, 0x01);
        EXPECT_EQ(requests[0].code, 0);
        EXPECT_EQ(requests[1].command_class, 0x01);
        EXPECT_EQ(requests[1].code, 65);
        EXPECT_EQ(R4Close(handle), 0u);
        EXPECT_TRUE(heard("both").empty()) << "a handle without a session closes without a logout";
    }
}

TEST_F(OpenClose, PidMismatchLeavesNoObjectLinkOrHandle) {
    addLock("lock", kPid);
    const DevInfo record = recordOf("sim:hid:lock");
    // The first open leaves the lock file's descriptor of the device locks
    // open for as long as the file exists; nothing else may stay.
    R4HANDLE handle = 0;
    // Opening and closing once before counting means the lasting device-locks descriptor is
    // already in the count, and heard then discards that open's requests.
    ASSERT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle), 0u);
    EXPECT_EQ(R4Close(handle), 0u);
    heard("lock");
    const int descriptors = openDescriptorCount();
    // A nonzero start value proves that the refused open writes 0 into the handle rather than
    // leaving it untouched.
    handle = 0x5555;
    EXPECT_EQ(R4OpenVelkorByDevInfo(&record, kPid + 1, &handle), VK_ERROR_NO_PID_DEVICE);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(openDescriptorCount(), descriptors) << "the link, its mutex or the device locks stayed open";
    EXPECT_TRUE(communicationMutexIsFree(record.path));
    // The refusal still comes after both reads were sent: the second request is code 65, as on a
    // good open.
    const std::vector<Heard> requests = heard("lock");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].code, 65);

    // The lock itself is left usable.
    ASSERT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle), 0u);
    EXPECT_EQ(R4Close(handle), 0u);
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

TEST_F(OpenClose, RecordsThatNameNoLinkAreRefusedBeforeAnythingIsSent) {
    addLock("lock", kPid);
    DevInfo record = recordOf("sim:hid:lock");
    R4HANDLE handle = 0;
    // Kinds 0, 2 and 4 are each refused; kind 1 is then set so that the next refusal can come only
    // from the path.
    for (uint32_t kind : {0u, 2u, 4u}) {
        record.link_kind = kind;
        EXPECT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle), VK_ERROR_INVALID_PARAMETER) << kind;
    }
    record.link_kind = 1;
    // The memset fills the whole path array with no terminating zero byte.
    std::memset(record.path, 'a', sizeof record.path);
    EXPECT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle), VK_ERROR_INVALID_PARAMETER)
        << "unterminated path";
    EXPECT_EQ(R4OpenVelkorByDevInfo(nullptr, kPid, &handle), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(R4OpenVelkorByDevInfo(&record, kPid, nullptr), VK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(heard("lock").empty());
}

TEST_F(OpenClose, AnUnpluggedLockCannotBeOpened) {
    addLock("lock", kPid);
    const DevInfo record = recordOf("sim:hid:lock");
    // vksim calls report failure as a non-empty message, so "" means the unplug worked; the record
    // read before it still names the lock.
    ASSERT_EQ(vksim::unplug_lock(dir(), "lock"), "");
    R4HANDLE handle = 0;
    EXPECT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &handle), VK_ERROR_NO_DEVICE);
    EXPECT_EQ(handle, 0u);
}

TEST_F(OpenClose, HandlesThatAreNotOpenAreRefusedAndNothingIsSent) {
    addLock("lock", kPid);
    const DevInfo record = recordOf("sim:hid:lock");
    R4HANDLE closed = 0;
    ASSERT_EQ(R4OpenVelkorByDevInfo(&record, kPid, &closed), 0u);
    ASSERT_EQ(R4Close(closed), 0u);
    heard("lock");

    const uint8_t target[8] = {'r', 'o', 'o', 't'};
    uint8_t output[64];
    uint32_t length = 0;
    // The list holds zero, a handle that was open and is now closed, that handle with bit 4
    // flipped, an unrelated value and all bits set; all four calls must refuse each one.
    for (R4HANDLE handle : {R4HANDLE{0}, closed, closed ^ 0x10, R4HANDLE{0x8BBB819B}, ~R4HANDLE{0}}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(QXExecute(handle, "entry.qxx", output, 4, output, sizeof output, &length),
                  VK_ERROR_INVALID_HANDLE);
        EXPECT_EQ(QXExecuteTarget(handle, target, output, 8, output, sizeof output, &length),
                  VK_ERROR_INVALID_HANDLE);
        EXPECT_EQ(QXLogin(handle, kLoginValue, 8, 0), VK_ERROR_INVALID_HANDLE);
        EXPECT_EQ(R4Close(handle), VK_ERROR_INVALID_HANDLE);
    }
    EXPECT_TRUE(heard("lock").empty());
}

// A new object often takes the memory of one just freed: its handle must still
// be new, so that a stale handle never reaches (or closes) another lock.
TEST_F(OpenClose, AClosedHandleNeverComesBackForAnotherLock) {
    addLock("a", kPid);
    addLock("u", kPid);
    const DevInfo a = recordOf("sim:hid:a");
    const DevInfo u = recordOf("sim:hid:u");
    std::vector<R4HANDLE> closed;
    // The closed handles pile up, so every round checks all earlier stale handles against the
    // newly opened handle of lock u.
    for (int round = 0; round < 8; ++round) {
        R4HANDLE stale = 0;
        ASSERT_EQ(R4OpenVelkorByDevInfo(&a, kPid, &stale), 0u);
        ASSERT_EQ(R4Close(stale), 0u);
        closed.push_back(stale);
        R4HANDLE other = 0;
        ASSERT_EQ(R4OpenVelkorByDevInfo(&u, kPid, &other), 0u);
        for (const R4HANDLE old : closed) {
            EXPECT_NE(other, old) << "round " << round;
            EXPECT_EQ(QXLogin(old, kLoginValue, 8, 0), VK_ERROR_INVALID_HANDLE);
            EXPECT_EQ(R4Close(old), VK_ERROR_INVALID_HANDLE);
        }
        EXPECT_EQ(R4Close(other), 0u) << "the stale handles left the other lock's handle alone";
    }
    vksim::LockState state;
    bool plugged = false;
    // The lock's state is read back from the simulator directory: a login count of 0 shows that
    // none of the refused QXLogin calls on stale handles reached u.
    ASSERT_EQ(vksim::read_lock(dir(), "u", state, plugged), "");
    EXPECT_EQ(state.session.logins, 0u) << "no stale login reached the other lock";
}

} // namespace
