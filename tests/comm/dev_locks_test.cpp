// The per-device locks: the in-process hand-over lock on its own, the bundle
// against the fake platform's mutexes.
#include "base/vk_status.h"
#include "comm/dev_locks.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The kernel thread id, the same number that names the thread's directory under /proc/self/task.
pid_t threadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Waits until the thread that stored its id in `tid` sleeps in a futex wait,
// as a thread blocked on the lock does: what the thread does next depends on
// the lock alone, however slow the machine. False after a minute.
bool waitsOnTheLock(const std::atomic<pid_t> &tid) {
    // Polls every millisecond; a stored id of zero means the thread has not started yet, so
    // nothing is read for it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const pid_t id = tid.load(); id != 0) {
            // The file begins with the number of the system call the thread is blocked in; text
            // that is not a number makes the read fail, and the loop polls again.
            std::ifstream syscall("/proc/self/task/" + std::to_string(id) + "/syscall");
            long number = -1;
            if (syscall >> number && number == SYS_futex) {
                return true;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class InProcLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(inproc_Create(&lock_), VK_SUCCESS); }
    void TearDown() override { inproc_Destroy(lock_); }

    // Threads log right after they get the lock, so the vector is guarded, and its order is the
    // order in which they got in.
    void record(const char *event) {
        std::lock_guard<std::mutex> held(log_guard_);
        log_.push_back(event);
    }

    InProcRwLock *lock_ = nullptr;
    std::mutex log_guard_;
    std::vector<std::string> log_;
};

// A timeout of 0 tries once. Two reads share the lock; a write is refused while either is held and
// granted once both are released, and it then refuses both a read and a write. A release with
// nothing held returns an error.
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

// A read that arrives while a writer already waits still gets in at once, and the writer logs only
// after both reads are released.
TEST_F(InProcLock, ReaderEntersPastAWaitingWriter) {
    ASSERT_EQ(inproc_Read(lock_, 0), VK_SUCCESS);
    std::atomic<pid_t> writerId{0};
    std::thread writer([this, &writerId] {
        writerId = threadId();
        EXPECT_EQ(inproc_Write(lock_, PLAT_INFINITE), VK_SUCCESS);
        record("writer");
        inproc_Release(lock_);
    });
    EXPECT_TRUE(waitsOnTheLock(writerId));
    EXPECT_EQ(inproc_Read(lock_, 0), VK_SUCCESS); // no reader waits, no writer holds
    record("second reader");
    inproc_Release(lock_);
    inproc_Release(lock_);
    writer.join();
    EXPECT_EQ(log_, (std::vector<std::string>{"second reader", "writer"}));
}

// The reader queues before the two writers, yet the release gives the lock to one writer, then to
// the other, and the reader gets it last. Each writer holds for 20 ms, so a reader let in too
// early would show up in the log before the second writer.
TEST_F(InProcLock, ReleaseHandsOverToOneWriterBeforeWaitingReaders) {
    ASSERT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    std::atomic<pid_t> readerId{0};
    std::thread reader([this, &readerId] {
        readerId = threadId();
        EXPECT_EQ(inproc_Read(lock_, PLAT_INFINITE), VK_SUCCESS);
        record("reader");
        inproc_Release(lock_);
    });
    EXPECT_TRUE(waitsOnTheLock(readerId));
    std::vector<std::thread> writers;
    std::atomic<pid_t> writerIds[2] = {};
    for (std::atomic<pid_t> &writerId : writerIds) {
        writers.emplace_back([this, &writerId] {
            writerId = threadId();
            EXPECT_EQ(inproc_Write(lock_, PLAT_INFINITE), VK_SUCCESS);
            record("writer");
            std::this_thread::sleep_for(20ms);
            inproc_Release(lock_);
        });
    }
    for (const std::atomic<pid_t> &writerId : writerIds) {
        EXPECT_TRUE(waitsOnTheLock(writerId));
    }
    inproc_Release(lock_);
    reader.join();
    for (std::thread &writer : writers) {
        writer.join();
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"writer", "writer", "reader"}));
}

// One release must wake every waiting reader together: once inside, each reader waits up to 5 s
// for all three to be inside at the same time. That can only happen if none of them is still
// blocked on the lock.
TEST_F(InProcLock, ReleaseHandsOverToAllWaitingReadersAtOnce) {
    constexpr int kReaders = 3;
    ASSERT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    std::mutex inside_guard;
    std::condition_variable inside_changed;
    int inside = 0;
    std::atomic<int> met_all{0};
    std::vector<std::thread> readers;
    std::atomic<pid_t> readerIds[kReaders] = {};
    for (std::atomic<pid_t> &readerId : readerIds) {
        readers.emplace_back([&] {
            readerId = threadId();
            EXPECT_EQ(inproc_Read(lock_, PLAT_INFINITE), VK_SUCCESS);
            std::unique_lock<std::mutex> held(inside_guard);
            ++inside;
            inside_changed.notify_all();
            // The predicate form returns false if 5 s pass without all three inside, so met_all
            // counts the readers that saw the other two.
            if (inside_changed.wait_for(held, 5s, [&] { return inside == kReaders; })) {
                ++met_all;
            }
            held.unlock();
            inproc_Release(lock_);
        });
    }
    for (const std::atomic<pid_t> &readerId : readerIds) {
        EXPECT_TRUE(waitsOnTheLock(readerId));
    }
    inproc_Release(lock_);
    for (std::thread &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(met_all, kReaders);
    // A write that succeeds at once shows that every reader has released.
    EXPECT_EQ(inproc_Write(lock_, 0), VK_SUCCESS);
    inproc_Release(lock_);
}

// A waiter that times out must keep no claim. After the read is released, a new writer gets the
// lock with no wait. After the reader that timed out under that write, a new read also gets in
// with no wait.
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

// Each bundle opens a platform mutex whose name objectName builds from its device path and
// PLAT_OBJECT_COMMUNICATION, and devlocks_Destroy clears the handle it closed.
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

// failOpen makes the communication mutex of path p fail to open. Each platform status maps to its
// own result, and the bundle is left holding neither handle.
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
        // Resetting for each case drops the previous case's failure and recorded names.
        fake::reset();
        fake::failOpen(c.failing, c.failure);
        DevLocks locks{};
        EXPECT_EQ(devlocks_Create(&locks, "p"), c.status);
        EXPECT_EQ(locks.in_process, nullptr);
        EXPECT_EQ(locks.communication, nullptr);
    }
}

} // namespace
