// Several threads on one device handle: executions alongside logins, a close
// while calls are in flight, and an exclusive use that keeps other threads and
// processes out.
#include "base/vk_status.h"
#include "child_process.h"
#include "core/dev_exclusive.h"
#include "sim_locks.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The same PID goes to the simulated lock and to the open, so the open's PID comparison matches.
constexpr uint32_t kPid = 0x00C0FFEE;
const uint8_t kRoot[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};
const uint8_t kRecord[8] = {30, 0, 0, 0, 0x12, 0, 0, 0};

class Concurrency : public SimLocks {
protected:
    // Sends the fixed 8-byte record to the root target and returns only the status; the reply and
    // its length are discarded, so callers treat any non-zero status as a failure.
    static uint32_t executeOnce(R4HANDLE handle) {
        uint8_t reply[64];
        uint32_t length = 0;
        return QXExecuteTarget(handle, kRoot, kRecord, sizeof kRecord, reply, sizeof reply, &length);
    }
};

// Three threads run ten executions each while two threads log in three times each, all on one
// handle, so any non-zero status among the 36 calls counts as a failure.
TEST_F(Concurrency, ExecutionsAndLoginsOnOneHandleAllSucceed) {
    addLock("lock", kPid, vksim::kLinkHid);
    const R4HANDLE handle = openAndLogin("sim:hid:lock", kPid);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // Adding the comparison adds one per failed call; the atomic counter keeps the
                // five threads' additions from racing.
                failures += executeOnce(handle) != 0;
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                failures += QXLogin(handle, kLoginValue, 8, 0) != 0;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(R4Close(handle), 0u);
}

TEST_F(Concurrency, CloseWaitsForCallsInFlightAndLaterCallsAreRefused) {
    addLock("lock", kPid, vksim::kLinkUsb);
    const R4HANDLE handle = openAndLogin("sim:usb:lock", kPid);
    std::atomic<bool> closed{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> refused_after_close{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (;;) {
                // The flag is read before the call, so a call made after the close was seen
                // started after R4Close returned and must be refused with VK_ERROR_INVALID_HANDLE;
                // calls racing the close may succeed or be refused, and any other status is
                // unexpected.
                const bool was_closed = closed.load();
                // Thread 0 logs in repeatedly, threads 1 and 2 execute repeatedly.
                const uint32_t status = t == 0 ? QXLogin(handle, kLoginValue, 8, 0) : executeOnce(handle);
                if (status != 0 && status != VK_ERROR_INVALID_HANDLE) {
                    ++unexpected;
                }
                if (was_closed) {
                    refused_after_close += status == VK_ERROR_INVALID_HANDLE;
                    // Each thread stops after exactly one call begun after it saw the close, so
                    // the refused count can reach at most 3.
                    return;
                }
            }
        });
    }
    // The pause lets the threads get calls in flight before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(R4Close(handle), 0u);
    closed = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    // All three calls made after the close must be refused.
    EXPECT_EQ(refused_after_close.load(), 3);
}

TEST_F(Concurrency, AnExclusiveUseKeepsOtherThreadsAndProcessesOut) {
    addLock("lock", kPid, vksim::kLinkUsb);
    const R4HANDLE handle = openAndLogin("sim:usb:lock", kPid);
    const DevInfo record = recordOf("sim:usb:lock");
    ASSERT_EQ(dev_BeginExclusiveUse(handle), 0u);
    // A second begin on the same handle is refused, and so is a login from the holder's own
    // thread.
    EXPECT_EQ(dev_BeginExclusiveUse(handle), VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING);
    EXPECT_EQ(QXLogin(handle, kLoginValue, 8, 0), VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING);

    Signal opened; // an open reads two items from the lock
    // The child opens the same lock from its record and raises the signal only once the open
    // succeeded; it exits with 1 if the open failed and 2 if the close failed.
    ChildProcess other_process([&] {
        R4HANDLE other = 0;
        if (R4OpenVelkorByDevInfo(&record, kPid, &other) != 0) {
            return 1;
        }
        opened.raise();
        return R4Close(other) == 0 ? 0 : 2;
    });
    std::atomic<bool> ended{false};
    // A second thread on the holder's handle cannot end the exclusive use, and its execution must
    // block until the holder ends it, which the check of ended afterwards proves.
    std::thread other_thread([&] {
        EXPECT_EQ(dev_EndExclusiveUse(handle), VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING);
        EXPECT_EQ(executeOnce(handle), 0u);
        EXPECT_TRUE(ended) << "another thread's request ran inside the exclusive use";
    });
    // The holder's own executions keep running inside its exclusive use.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(executeOnce(handle), 0u) << "the holder's own requests run inside";
    }
    // The child's open must not complete within this wait while the exclusive use holds.
    EXPECT_FALSE(opened.wait(300)) << "another process reached the lock inside the exclusive use";
    // ended is set before the end call, so the blocked execution, which can only return after the
    // end, sees it true.
    ended = true;
    EXPECT_EQ(dev_EndExclusiveUse(handle), 0u);
    // Ending a second time is refused.
    EXPECT_EQ(dev_EndExclusiveUse(handle), VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING);
    other_thread.join();
    // Once the exclusive use ends, the child's open goes through.
    EXPECT_TRUE(opened.wait());
    EXPECT_EQ(other_process.wait(), 0);
    EXPECT_EQ(R4Close(handle), 0u);
}

} // namespace
