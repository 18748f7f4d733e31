// The per-device locks: the in-process hand-over lock on its own, the bundle
// against the fake platform's mutexes.
#include "base/vk_status.h"
#include "comm/dev_locks.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough for a started thread to be waiting on the lock.
constexpr auto kSettle = 300ms;

class InProcLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(inproc_Create(&lock_), VK_SUCCESS); }
    void TearDown() override { inproc_Destroy(lock_); }

    void record(const char *event) {
        std::lock_guard<std::mutex> held(log_guard_);
        log_.push_back(event);
    }

    InProcRwLock *lock_ = nullptr;
    std::mutex log_guard_;
    std::vector<std::string> log_;
};

TEST_F(InProcLock, ReadersShareWritersExclude) {
    ASSERT_EQ(inproc_Read(lock_, 0), VK_SUCCESS);
    ASSERT_EQ(inproc_Read(lock_, 0), VK_SUCCESS);
    EXPECT_EQ(inproc_Write(lock_, 0), VK_ERROR_TIMEOUT);
    ASSERT_EQ(inproc_Release(lock_), VK_SUCCESS);
    EXPECT_EQ(inproc_Write(lock_, 0), VK_ERROR_TIMEOUT);
    ASSERT_EQ(inproc_Release(lock_), VK_SUCCESS);
    ASSERT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    EXPECT_EQ(inproc_Read(lock_, 0), VK_ERROR_TIMEOUT);
    EXPECT_EQ(inproc_Write(lock_, 0), VK_ERROR_TIMEOUT);
    ASSERT_EQ(inproc_Release(lock_), VK_SUCCESS);
    EXPECT_EQ(inproc_Release(lock_), VK_ERROR_INVALID_PARAMETER); // nothing held
}

TEST_F(InProcLock, ReaderEntersPastAWaitingWriter) {
    ASSERT_EQ(inproc_Read(lock_, 0), VK_SUCCESS);
    std::thread writer([this] {
        EXPECT_EQ(inproc_Write(lock_, PLAT_INFINITE), VK_SUCCESS);
        record("writer");
        inproc_Release(lock_);
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(inproc_Read(lock_, 0), VK_SUCCESS); // no reader waits, no writer holds
    record("second reader");
    inproc_Release(lock_);
    inproc_Release(lock_);
    writer.join();
    EXPECT_EQ(log_, (std::vector<std::string>{"second reader", "writer"}));
}

TEST_F(InProcLock, ReleaseHandsOverToOneWriterBeforeWaitingReaders) {
    ASSERT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    std::thread reader([this] {
        EXPECT_EQ(inproc_Read(lock_, PLAT_INFINITE), VK_SUCCESS);
        record("reader");
        inproc_Release(lock_);
    });
    std::this_thread::sleep_for(kSettle);
    std::vector<std::thread> writers;
    for (int i = 0; i < 2; ++i) {
        writers.emplace_back([this] {
            EXPECT_EQ(inproc_Write(lock_, PLAT_INFINITE), VK_SUCCESS);
            record("writer");
            std::this_thread::sleep_for(20ms);
            inproc_Release(lock_);
        });
    }
    std::this_thread::sleep_for(kSettle);
    inproc_Release(lock_);
    reader.join();
    for (std::thread &writer : writers) {
        writer.join();
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"writer", "writer", "reader"}));
}

TEST_F(InProcLock, ReleaseHandsOverToAllWaitingReadersAtOnce) {
    constexpr int kReaders = 3;
    ASSERT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    std::mutex inside_guard;
    std::condition_variable inside_changed;
    int inside = 0;
    std::atomic<int> met_all{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            EXPECT_EQ(inproc_Read(lock_, PLAT_INFINITE), VK_SUCCESS);
            std::unique_lock<std::mutex> held(inside_guard);
            ++inside;
            inside_changed.notify_all();
            if (inside_changed.wait_for(held, 5s, [&] { return inside == kReaders; })) {
                ++met_all;
            }
            held.unlock();
            inproc_Release(lock_);
        });
    }
    std::this_thread::sleep_for(kSettle);
    inproc_Release(lock_);
    for (std::thread &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(met_all, kReaders);
    EXPECT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    inproc_Release(lock_);
}

TEST_F(InProcLock, WaiterThatTimesOutLeavesNoTrace) {
    ASSERT_EQ(inproc_Read(lock_, 0), VK_SUCCESS);
    EXPECT_EQ(inproc_Write(lock_, 30), VK_ERROR_TIMEOUT);
    inproc_Release(lock_);
    ASSERT_EQ(inproc_Write(lock_, 0), VK_SUCCESS); // not handed to the writer that left
    EXPECT_EQ(inproc_Read(lock_, 30), VK_ERROR_TIMEOUT);
    inproc_Release(lock_);
    ASSERT_EQ(inproc_Read(lock_, 0), VK_SUCCESS); // no reader that left is waited behind
    inproc_Release(lock_);
}

TEST(DevLocks, TheMutexIsTheCommunicationObjectOfTheDevice) {
    fake::reset();
    DevLocks first{};
    DevLocks second{};
    ASSERT_EQ(devlocks_Create(&first, "sim:lock-a"), VK_SUCCESS);
    ASSERT_EQ(devlocks_Create(&second, "sim:lock-b"), VK_SUCCESS);
    EXPECT_EQ(fake::mutexNames(),
              (std::vector<std::string>{fake::objectName("sim:lock-a", PLAT_OBJECT_COMMUNICATION),
                                        fake::objectName("sim:lock-b", PLAT_OBJECT_COMMUNICATION)}));
    devlocks_Destroy(&first);
    devlocks_Destroy(&second);
    EXPECT_EQ(first.communication, nullptr);
}

TEST(DevLocks, FailedCreationLeavesNothing) {
    struct CreateCase {
        std::string failing;
        plat_status failure;
        uint32_t status;
    };
    const CreateCase cases[] = {
        {fake::objectName("p", PLAT_OBJECT_COMMUNICATION), PLAT_ERROR_FILE_NOT_FOUND, VK_ERROR_NO_DEVICE},
        {fake::objectName("p", PLAT_OBJECT_COMMUNICATION), PLAT_ERROR_ACCESS_DENIED,
         VK_ERROR_SYSTEM_FILE_INVALID_ACCESS},
    };
    for (const CreateCase &c : cases) {
        fake::reset();
        fake::failOpen(c.failing, c.failure);
        DevLocks locks{};
        EXPECT_EQ(devlocks_Create(&locks, "p"), c.status);
        EXPECT_EQ(locks.in_process, nullptr);
        EXPECT_EQ(locks.communication, nullptr);
    }
}

} // namespace
