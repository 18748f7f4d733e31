/*
 * Tests a named mutex opened on a lock's node path with an object number. It checks exclusion
 * between threads and between processes, recursion owned by the locking thread, and release when
 * the holder exits, is killed or closes its handle. It also checks finite time-outs and which path
 * and object number name the same hold. Handles come from the NamedMutex fixture or are opened
 * inside forked ChildProcess bodies, which report results as exit codes. Pairs of Signals order
 * the two sides: the child raises one after locking and waits on the other before letting go. The
 * last test checks that using the mutex leaves SQLite's POSIX locks on the same file in place.
 */
#include "platform/platform.h"

#include "child_process.h"
#include "lock_node.h"
#include "shared_counters.h"

#include <sqlite3.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <vector>

namespace {

// The node path the LockNode fixture provides; every test here locks objects of this one node.
constexpr const char *kName = LockNode::kPath;

class NamedMutex : public LockNode {
protected:
    // Opens the communication object of the lock at `path`; a failed open is recorded as a test
    // failure rather than stopping the test.
    plat_mutex *open_mutex(const char *path = kName) {
        plat_mutex *mutex = nullptr;
        EXPECT_EQ(plat_mutex_open(path, PLAT_OBJECT_COMMUNICATION, &mutex), PLAT_OK);
        return mutex;
    }
};

// In a child: whether an object of the lock at `path`, taken as a mutex, is free right now.
int child_finds_free(const char *path, uint32_t object = PLAT_OBJECT_COMMUNICATION) {
    plat_mutex *mutex = nullptr;
    if (plat_mutex_open(path, object, &mutex) != PLAT_OK) {
        return 2;
    }
    // A zero time-out makes this a probe: PLAT_OK means nobody held it, and closing the handle
    // right after drops the probe's own hold.
    const plat_status status = plat_mutex_lock(mutex, 0);
    plat_mutex_close(mutex);
    // Exit codes: 0 free, 1 held, 2 the open failed, as it does while the node is unplugged.
    return status == PLAT_OK ? 0 : 1;
}

// Runs `body` in a forked child and returns its exit code, so a probe runs in a separate process,
// where this process's holds count as someone else's.
int child_result(const std::function<int()> &body) {
    ChildProcess child(body);
    return child.wait();
}

// In both rounds the parent first sees the mutex held with a zero wait; the child then either
// returns while still holding it or is killed, and the parent must get it within 10 s.
TEST_F(NamedMutex, DeadHolderReleasesIt) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder exits without unlocking");
        Signal locked, go;
        ChildProcess holder([&] {
            plat_mutex *mutex = nullptr;
            if (plat_mutex_open(kName, PLAT_OBJECT_COMMUNICATION, &mutex) != PLAT_OK ||
                plat_mutex_lock(mutex, PLAT_INFINITE) != PLAT_OK) {
                return 1;
            }
            locked.raise();
            go.wait();
            // pause keeps the child alive until kill, so in that round the release can only come
            // from the process dying.
            if (killed) {
                ::pause();
            }
            return 0;
        });
        ASSERT_TRUE(locked.wait());
        plat_mutex *mutex = open_mutex();
        EXPECT_EQ(plat_mutex_lock(mutex, 0), PLAT_WAIT_TIMEOUT);
        if (killed) {
            holder.kill();
        } else {
            go.raise();
        }
        holder.wait();
        EXPECT_EQ(plat_mutex_lock(mutex, 10000), PLAT_OK);
        EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
        plat_mutex_close(mutex);
    }
}

// Four threads enter 100 times each, giving the 400 entries expected, with no overlap allowed
// inside the critical section.
TEST_F(NamedMutex, ThreadsExcludeEachOther) {
    for (const bool one_handle : {true, false}) {
        SCOPED_TRACE(one_handle ? "threads share one handle" : "a handle per thread");
        SharedCounters counters;
        plat_mutex *common = open_mutex();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // With one shared handle the threads must still exclude each other, since
                // ownership goes to the locking thread and not to the handle.
                plat_mutex *mutex = one_handle ? common : open_mutex();
                for (int i = 0; i < 100; ++i) {
                    ASSERT_EQ(plat_mutex_lock(mutex, PLAT_INFINITE), PLAT_OK);
                    counters.critical_section();
                    ASSERT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
                }
                if (!one_handle) {
                    plat_mutex_close(mutex);
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        // Closed only after the joins, because in the shared round every thread uses it until the
        // end.
        plat_mutex_close(common);
        EXPECT_EQ(counters.overlaps.load(), 0);
        EXPECT_EQ(counters.entries.load(), 400);
    }
}

// The counters come from SharedCounters::create rather than the stack, as the children's entries
// must reach the parent; three children plus the parent make 4 × 100 = 400.
TEST_F(NamedMutex, ProcessesExcludeEachOther) {
    SharedCounters *counters = SharedCounters::create();
    ASSERT_NE(counters, nullptr);
    // Distinct codes 1 to 3 tell which step failed in a child.
    auto contend = [&] {
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open(kName, PLAT_OBJECT_COMMUNICATION, &mutex) != PLAT_OK) {
            return 1;
        }
        for (int i = 0; i < 100; ++i) {
            if (plat_mutex_lock(mutex, PLAT_INFINITE) != PLAT_OK) {
                return 2;
            }
            counters->critical_section();
            if (plat_mutex_unlock(mutex) != PLAT_OK) {
                return 3;
            }
        }
        plat_mutex_close(mutex);
        return 0;
    };
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int c = 0; c < 3; ++c) {
        children.push_back(std::make_unique<ChildProcess>(contend));
    }
    // The parent contends while the children run, so all four processes compete at once.
    EXPECT_EQ(contend(), 0);
    for (auto &child : children) {
        EXPECT_EQ(child->wait(), 0);
    }
    EXPECT_EQ(counters->overlaps.load(), 0);
    EXPECT_EQ(counters->entries.load(), 400);
    SharedCounters::destroy(counters);
}

// Two locks from one thread nest. While it is held, another thread can neither take nor unlock it.
// After one unlock it is still held, for other threads and for other processes alike. After the
// second unlock another thread can take it.
TEST_F(NamedMutex, IsRecursiveAndOwnedByTheLockingThread) {
    plat_mutex *mutex = open_mutex();
    // Runs the operation on a new thread and joins it, so the call comes from a thread that does
    // not own the mutex.
    auto from_other_thread = [&](auto operation) {
        plat_status status = PLAT_OK;
        std::thread([&] { status = operation(); }).join();
        return status;
    };
    auto try_lock_and_release = [&] {
        const plat_status status = plat_mutex_lock(mutex, 0);
        if (status == PLAT_OK) {
            plat_mutex_unlock(mutex);
        }
        return status;
    };

    ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
    ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
    EXPECT_EQ(from_other_thread(try_lock_and_release), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(from_other_thread([&] { return plat_mutex_unlock(mutex); }), PLAT_ERROR_NOT_OWNER);

    EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
    EXPECT_EQ(from_other_thread(try_lock_and_release), PLAT_WAIT_TIMEOUT);
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 1) << "still held for other processes";

    EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
    EXPECT_EQ(from_other_thread(try_lock_and_release), PLAT_OK);
    // The other thread's take and release left the mutex unowned, so this thread has nothing left
    // to unlock.
    EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_ERROR_NOT_OWNER);
    plat_mutex_close(mutex);
}

// A finite wait must last at least its time-out before reporting PLAT_WAIT_TIMEOUT. This holds
// when another process holds the mutex, and also when a thread of this process is already waiting
// without limit on the same handle.
TEST_F(NamedMutex, FiniteWaitEndsWithTimeout) {
    using Clock = std::chrono::steady_clock;
    Signal locked, go;
    ChildProcess holder([&] {
        plat_mutex *mutex = nullptr;
        if (plat_mutex_open(kName, PLAT_OBJECT_COMMUNICATION, &mutex) != PLAT_OK ||
            plat_mutex_lock(mutex, PLAT_INFINITE) != PLAT_OK) {
            return 1;
        }
        locked.raise();
        go.wait();
        return plat_mutex_unlock(mutex) == PLAT_OK ? 0 : 2;
    });
    ASSERT_TRUE(locked.wait());
    plat_mutex *mutex = open_mutex();

    auto start = Clock::now();
    EXPECT_EQ(plat_mutex_lock(mutex, 100), PLAT_WAIT_TIMEOUT) << "held by another process";
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));

    // One thread of ours waits without limit for the other process; another
    // thread's finite wait must still end on time.
    plat_status unlimited = PLAT_WAIT_TIMEOUT;
    std::thread waiter([&] {
        unlimited = plat_mutex_lock(mutex, PLAT_INFINITE);
        plat_mutex_unlock(mutex);
    });
    // The 20 ms sleep lets the waiter start its unlimited wait first, so the timed wait below
    // comes after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    start = Clock::now();
    EXPECT_EQ(plat_mutex_lock(mutex, 100), PLAT_WAIT_TIMEOUT) << "behind a thread of this process";
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));

    // Letting the holder unlock hands the mutex to the waiter, which releases it at once; the
    // holder then exits 0.
    go.raise();
    waiter.join();
    EXPECT_EQ(unlimited, PLAT_OK);
    EXPECT_EQ(holder.wait(), 0);
    plat_mutex_close(mutex);
}

// Closing a handle that still holds the mutex releases it, so a child's probe then finds it free.
TEST_F(NamedMutex, ClosingTheLastHandleReleasesIt) {
    plat_mutex *mutex = open_mutex();
    ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
    plat_mutex_close(mutex);
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 0);
}

// After fork the child holds a copy of the parent's handle, but lock and unlock on that copy
// report an invalid handle. A fresh probe in the child sees the parent's hold (1), and the parent
// keeps holding it after the child exits.
TEST_F(NamedMutex, ForkedChildInheritsNoHold) {
    plat_mutex *mutex = open_mutex();
    ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
    EXPECT_EQ(child_result([&] {
                  if (plat_mutex_lock(mutex, 0) != PLAT_ERROR_INVALID_HANDLE ||
                      plat_mutex_unlock(mutex) != PLAT_ERROR_INVALID_HANDLE) {
                      return 1;
                  }
                  // Closing the inherited handle in the child must not release the parent's hold,
                  // which the following probes check.
                  plat_mutex_close(mutex);
                  return child_finds_free(kName) == 1 ? 0 : 2;
              }),
              0);
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 1)
        << "the first child's exit left the parent holding it";
    EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 0);
    plat_mutex_close(mutex);
}

// A name that is not a lock's node fails with file-not-found, and an object number past the last
// fails with invalid-parameter; both leave the output null. A hold belongs to a node and an object
// number: the lock's other link sees it, while another object number of the same lock is free.
TEST_F(NamedMutex, IsOneByteOfTheLocksOwnNode) {
    plat_mutex *none = nullptr;
    EXPECT_EQ(plat_mutex_open("sim:hid:absent", PLAT_OBJECT_COMMUNICATION, &none), PLAT_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat_mutex_open("/dev/null", PLAT_OBJECT_COMMUNICATION, &none), PLAT_ERROR_FILE_NOT_FOUND)
        << "not a lock's node";
    EXPECT_EQ(plat_mutex_open(kName, PLAT_OBJECT_SHARED_LOGIN + 1, &none), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);

    plat_mutex *mutex = open_mutex();
    ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
    EXPECT_EQ(child_result([] { return child_finds_free("sim:usb:node"); }), 1) << "the lock's other link";
    EXPECT_EQ(child_result([] { return child_finds_free(kName, PLAT_OBJECT_EXCLUSIVE_LOGIN); }), 0)
        << "another object of the lock";

    // Unplugged, the lock has no node to open; plugged again, it is the same
    // file, held as before by the program that still has it.
    ASSERT_EQ(vksim::unplug_lock(sim().dir(), "node"), "");
    // Exit code 2: the child cannot even open the mutex while the node is unplugged.
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 2);
    ASSERT_EQ(vksim::plug_lock(sim().dir(), "node"), "");
    // Plugged again, the node is the same file, so the parent's hold shows again.
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 1);
    EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
    EXPECT_EQ(child_result([] { return child_finds_free(kName); }), 0);
    plat_mutex_close(mutex);
}

// In a child: whether a classic POSIX lock is held on SQLite's shared-lock
// bytes of the database `file` (1 when it is).
int sqlite_lock_held(const std::string &file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    struct flock shared_bytes {};
    shared_bytes.l_type = F_WRLCK;
    shared_bytes.l_whence = SEEK_SET;
    shared_bytes.l_start = 0x40000002; // SQLite's first shared byte, past its pending and reserved bytes
    shared_bytes.l_len = 510;
    // F_OFD_GETLK asks whether a write lock on the range would conflict, and it reports a classic
    // lock that another process holds there. l_type stays F_UNLCK only when nothing conflicts; 2
    // means the open or the query failed.
    if (fd < 0 || ::fcntl(fd, F_OFD_GETLK, &shared_bytes) != 0) {
        return 2;
    }
    return shared_bytes.l_type == F_UNLCK ? 0 : 1;
}

TEST_F(NamedMutex, LeavesTheProcesssSqliteLocksOnALockFileAlone) {
    // A connection in WAL mode keeps a shared lock on its database while it is
    // open; closing any descriptor of the file in this process would drop it,
    // and another process would take the database for unused.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
    // Shows the connection holding its shared lock before the mutex is used, so the later probes
    // show that the lock survives.
    ASSERT_EQ(child_result([&] { return sqlite_lock_held(file()); }), 1);

    // Two rounds, so opening and closing the mutex again after an earlier close still leaves the
    // lock held.
    for (int round = 0; round < 2; ++round) {
        plat_mutex *mutex = open_mutex();
        ASSERT_EQ(plat_mutex_lock(mutex, 0), PLAT_OK);
        EXPECT_EQ(plat_mutex_unlock(mutex), PLAT_OK);
        plat_mutex_close(mutex);
        EXPECT_EQ(child_result([&] { return sqlite_lock_held(file()); }), 1);
    }
    sqlite3_close(db);
}

} // namespace
