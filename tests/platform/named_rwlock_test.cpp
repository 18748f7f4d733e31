/*
 * Tests a named reader-writer lock shared by threads and processes. Readers overlap across threads
 * and processes, and a writer waits for the readers of every process. Readers and writers wait for
 * a writer, whether it is a thread here, a process that releases or a process that dies.
 * ForeignHolder runs that other process: it holds the lock in a given mode until its Signals tell
 * it to release and then to end. Calls made through in_thread or std::async come from their own
 * thread. A nested read passing a waiting writer and releases without a matching hold are covered
 * too.
 */
#include "platform/platform.h"

#include "child_process.h"
#include "private_named_dir.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

constexpr const char *kName = "Global\\0C1D2E3F405162738495A6B7C8D9EAFB0C1D2E3FSWMRG";

class NamedRwlock : public PrivateNamedDir {
protected:
    plat_rwlock *open_lock() {
        plat_rwlock *lock = nullptr;
        EXPECT_EQ(plat_rwlock_open(kName, &lock), PLAT_OK);
        return lock;
    }
};

enum class Mode { read, write };

// Another process holding the lock in `mode` until told to release it or die.
class ForeignHolder {
public:
    // The constructor returns only once the child signals its hold or that wait fails; holds()
    // reports which.
    explicit ForeignHolder(Mode mode)
        : child_([this, mode] {
              plat_rwlock *lock = nullptr;
              if (plat_rwlock_open(kName, &lock) != PLAT_OK)
                  return 1;
              const bool writer = mode == Mode::write;
              if ((writer ? plat_rwlock_write(lock, PLAT_INFINITE) : plat_rwlock_read(lock, PLAT_INFINITE)) !=
                  PLAT_OK)
                  return 2;
              holding_.raise();
              // Both waits are capped at 60 s, so the child still ends if the parent never signals
              // it.
              release_.wait(60000);
              const plat_status status =
                  writer ? plat_rwlock_write_release(lock) : plat_rwlock_read_release(lock);
              // released_ is raised even when the release failed; that failure shows up only as
              // exit code 3.
              released_.raise();
              end_.wait(60000);
              return status == PLAT_OK ? 0 : 3;
          }) {
        holds_ = holding_.wait();
    }
    bool holds() const { return holds_; }
    // Releases and waits until it has, while the process lives on.
    bool release() {
        release_.raise();
        released_ok_ = released_.wait();
        return released_ok_;
    }
    void kill() {
        child_.kill();
        child_.wait();
    }
    // Releases first if no release was confirmed, then lets the child end and returns its exit
    // code, which is 0 only if it took and released the lock.
    int finish() {
        if (!released_ok_)
            release();
        end_.raise();
        return child_.wait();
    }

private:
    // holding_ and released_ carry news from the child to the parent; release_ and end_ carry
    // orders from the parent to the child.
    Signal holding_, release_, released_, end_;
    // Declared after the Signals, so they are built before the constructor of child_ forks the
    // process that uses them.
    ChildProcess child_;
    bool holds_ = false;
    bool released_ok_ = false;
};

// Runs the operation on a new thread and waits for its status, so the call never comes from the
// caller's own thread.
plat_status in_thread(const std::function<plat_status()> &operation) {
    return std::async(std::launch::async, operation).get();
}

// This thread reads, another thread of this process reads on the same handle, and another process
// reads too, all without waiting. Both releases are made from this thread, including the one for
// the read taken in the other thread.
TEST_F(NamedRwlock, ReadersOverlapAcrossThreadsAndProcesses) {
    plat_rwlock *lock = open_lock();
    ASSERT_EQ(plat_rwlock_read(lock, 0), PLAT_OK);
    EXPECT_EQ(in_thread([&] { return plat_rwlock_read(lock, 0); }), PLAT_OK);
    ForeignHolder reader(Mode::read);
    EXPECT_TRUE(reader.holds());
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
    EXPECT_EQ(reader.finish(), 0);
    plat_rwlock_close(lock);
}

TEST_F(NamedRwlock, WriterWaitsForReadersOfEveryProcess) {
    plat_rwlock *lock = open_lock();
    ASSERT_EQ(plat_rwlock_read(lock, 0), PLAT_OK);
    ForeignHolder reader(Mode::read);
    ASSERT_TRUE(reader.holds());

    // Each write attempt runs on a fresh thread that holds no read, so it meets only other
    // readers.
    EXPECT_EQ(in_thread([&] { return plat_rwlock_write(lock, 50); }), PLAT_WAIT_TIMEOUT)
        << "both processes read";
    ASSERT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
    EXPECT_EQ(in_thread([&] { return plat_rwlock_write(lock, 50); }), PLAT_WAIT_TIMEOUT)
        << "our last reader left, the other process still reads";

    // A writer waiting without limit enters once the other process's reader leaves.
    auto writer = std::async(std::launch::async, [&] { return plat_rwlock_write(lock, PLAT_INFINITE); });
    // The unlimited writer is still blocked after 50 ms, so only the other process's release can
    // let it in.
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(reader.release());
    EXPECT_EQ(writer.get(), PLAT_OK);
    EXPECT_EQ(plat_rwlock_write_release(lock), PLAT_OK);
    EXPECT_EQ(reader.finish(), 0);
    plat_rwlock_close(lock);
}

// For each kind of writer, a read with no wait, a read of 50 ms and a write of 50 ms all time out.
// After the writer releases or its process dies, a read must succeed within 10 s.
TEST_F(NamedRwlock, ReadersAndWritersWaitForAWriter) {
    // A writer thread of this process, a writer process that releases, one that dies.
    enum class Holder { thread, process_releases, process_dies };
    for (const Holder holder : {Holder::thread, Holder::process_releases, Holder::process_dies}) {
        SCOPED_TRACE(static_cast<int>(holder));
        plat_rwlock *lock = open_lock();
        std::unique_ptr<ForeignHolder> foreign;
        std::promise<void> holding, release;
        std::future<plat_status> local;
        if (holder == Holder::thread) {
            local = std::async(std::launch::async, [&] {
                const plat_status status = plat_rwlock_write(lock, 0);
                holding.set_value();
                release.get_future().wait();
                return status == PLAT_OK ? plat_rwlock_write_release(lock) : status;
            });
            // Waits until the thread has tried its write; the status of that try reaches the test
            // later through local.get.
            holding.get_future().wait();
        } else {
            foreign = std::make_unique<ForeignHolder>(Mode::write);
            ASSERT_TRUE(foreign->holds());
        }

        EXPECT_EQ(plat_rwlock_read(lock, 0), PLAT_WAIT_TIMEOUT);
        EXPECT_EQ(plat_rwlock_read(lock, 50), PLAT_WAIT_TIMEOUT);
        EXPECT_EQ(plat_rwlock_write(lock, 50), PLAT_WAIT_TIMEOUT);

        if (holder == Holder::thread) {
            release.set_value();
            EXPECT_EQ(local.get(), PLAT_OK);
        } else if (holder == Holder::process_releases) {
            ASSERT_TRUE(foreign->release());
        } else {
            // kill also waits for the child, so the read below comes after the holder's death.
            foreign->kill();
        }
        EXPECT_EQ(plat_rwlock_read(lock, 10000), PLAT_OK);
        EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
        if (holder == Holder::process_releases) {
            EXPECT_EQ(foreign->finish(), 0);
        }
        plat_rwlock_close(lock);
    }
}

// A thread that holds a read may read again while a writer of the same process waits. The writer
// enters only after both reads are released.
TEST_F(NamedRwlock, NestedReadPassesAWaitingWriterOfItsProcess) {
    plat_rwlock *lock = open_lock();
    ASSERT_EQ(plat_rwlock_read(lock, 0), PLAT_OK);
    auto writer = std::async(std::launch::async, [&] {
        const plat_status status = plat_rwlock_write(lock, PLAT_INFINITE);
        return status == PLAT_OK ? plat_rwlock_write_release(lock) : status;
    });
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    EXPECT_EQ(plat_rwlock_read(lock, 1000), PLAT_OK);
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
        << "one read hold left";
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
    EXPECT_EQ(writer.get(), PLAT_OK);
    plat_rwlock_close(lock);
}

// Releasing with no hold, or releasing the mode that is not held, is refused as not owner and
// leaves the actual hold in place.
TEST_F(NamedRwlock, ReleaseWithoutAHoldIsRefused) {
    plat_rwlock *lock = open_lock();
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_ERROR_NOT_OWNER);
    EXPECT_EQ(plat_rwlock_write_release(lock), PLAT_ERROR_NOT_OWNER);
    ASSERT_EQ(plat_rwlock_read(lock, 0), PLAT_OK);
    EXPECT_EQ(plat_rwlock_write_release(lock), PLAT_ERROR_NOT_OWNER);
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_OK);
    ASSERT_EQ(plat_rwlock_write(lock, 0), PLAT_OK);
    EXPECT_EQ(plat_rwlock_read_release(lock), PLAT_ERROR_NOT_OWNER);
    EXPECT_EQ(plat_rwlock_write_release(lock), PLAT_OK);
    plat_rwlock_close(lock);
}

} // namespace
