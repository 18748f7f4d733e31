// Several threads on one device handle: executions alongside logins, and a
// close while calls are in flight.
#include "base/vk_status.h"
#include "sim_locks.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kPid = 0x00C0FFEE;
const uint8_t kRoot[8] = {'r', 'o', 'o', 't', 0, 0, 0, 0};
const uint8_t kRecord[8] = {30, 0, 0, 0, 0x12, 0, 0, 0};

class Concurrency : public SimLocks {
protected:
    static uint32_t executeOnce(R4HANDLE handle) {
        uint8_t reply[64];
        uint32_t length = 0;
        return QXExecuteTarget(handle, kRoot, kRecord, sizeof kRecord, reply, sizeof reply, &length);
    }
};

TEST_F(Concurrency, ExecutionsAndLoginsOnOneHandleAllSucceed) {
    addLock("lock", kPid, vksim::kLinkHid);
    const R4HANDLE handle = openAndLogin("sim:hid:lock", kPid);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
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
                const bool was_closed = closed.load();
                const uint32_t status = t == 0 ? QXLogin(handle, kLoginValue, 8, 0) : executeOnce(handle);
                if (status != 0 && status != VK_ERROR_INVALID_HANDLE) {
                    ++unexpected;
                }
                if (was_closed) {
                    refused_after_close += status == VK_ERROR_INVALID_HANDLE;
                    return;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(R4Close(handle), 0u);
    closed = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(refused_after_close.load(), 3);
}

} // namespace
