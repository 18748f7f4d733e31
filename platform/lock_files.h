// Lock files: the machine-wide side of the named objects. One file per object
// name and kind in the named-object directory, locked with flock or
// open-file-description locks, so the kernel drops a dead process's holds.
#ifndef VELKOR_PLATFORM_LOCK_FILES_H
#define VELKOR_PLATFORM_LOCK_FILES_H

#include "deadline.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace velkor::platform {

enum class LockKind { mutex, rwlock, marker };

// The process's registry lock: guards the open lock files and the per-name
// tables of the named objects. It is held across fork(), so a child never
// finds it taken by a thread it does not have.
class RegistryLock {
public:
    RegistryLock();

private:
    std::lock_guard<std::mutex> hold_;
};

// Starts at 0 and grows in every forked child: a handle made in another
// generation belongs to the parent and is dead here.
uint64_t process_generation();

// PLAT_ERROR_INVALID_PARAMETER for no name, PLAT_ERROR_INVALID_NAME for an empty one.
plat_status check_object_name(const char *name);

// The lock file's name for an object: its kind and a digest of the object
// name, so no name can reach outside the directory.
std::string lock_file_name(LockKind kind, const char *name);

// Opens (creating if needed, readable and writable by everyone) a lock file in
// the named-object directory. A forked child closes it at once.
plat_status open_lock_file(const RegistryLock &, const std::string &file_name, int &fd);
// Drops every lock held through `fd`, flock and open-file-description locks.
void unlock_lock_file(int fd);
// Unlocks (so no inherited copy keeps a lock) and closes.
void close_lock_file(const RegistryLock &, int fd);

// Whether `file_name` in the named-object directory still refers to the file
// open as `fd` (false when it names another file or nothing).
plat_status still_named(const std::string &file_name, int fd, bool &same);

// The status of an errno met while opening or locking a lock file.
plat_status status_from_lock_errno(int error);

// Calls `attempt` (one try that does not block: 0, EWOULDBLOCK while someone
// else holds the lock, or another errno) until it succeeds or the deadline
// passes. The pauses grow from very short to a few milliseconds, so a brief
// hold is noticed quickly and a long one costs little.
template <typename Attempt> plat_status retry_until(const Deadline &deadline, Attempt attempt) {
    std::chrono::microseconds pause(50);
    constexpr std::chrono::microseconds kLongestPause(5000);
    for (;;) {
        const int error = attempt();
        if (error == 0)
            return PLAT_OK;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return status_from_lock_errno(error);
        if (deadline.passed())
            return deadline.expired();
        std::this_thread::sleep_for(std::min<Deadline::Clock::duration>(pause, deadline.remaining()));
        pause = std::min(pause * 2, kLongestPause);
    }
}

// flock `operation` (LOCK_SH or LOCK_EX) by the deadline.
plat_status flock_until(int fd, int operation, const Deadline &deadline);

// Takes a lock on the lock file open as `fd` with `take` (which gets the
// descriptor) and keeps it only while the name still refers to that file: a
// file that was replaced meanwhile (unlinked by its owner, say, and made
// again) would lock nobody out, so it is let go, the name opened afresh into
// `fd` and taken again, all by the deadline. On a failure `fd` stays open and
// holds nothing.
template <typename Take>
plat_status take_named_file(const std::string &file_name, int &fd, const Deadline &deadline,
                            Take take) noexcept {
    // Callers keep state of their own around this call (the owner of a mutex,
    // a lock being taken), so every failure, a failed allocation included,
    // comes back as a status, and a file taken is let go before it does.
    bool held = false;
    try {
        for (;;) {
            plat_status status = take(fd);
            if (status != PLAT_OK)
                return status;
            held = true;
            bool same = false;
            status = still_named(file_name, fd, same);
            if (status == PLAT_OK && same)
                return PLAT_OK;
            if (status == PLAT_OK && deadline.passed())
                status = deadline.expired();
            RegistryLock lock;
            int fresh = -1;
            if (status == PLAT_OK)
                status = open_lock_file(lock, file_name, fresh);
            if (status != PLAT_OK) {
                unlock_lock_file(fd);
                return status;
            }
            close_lock_file(lock, fd);
            held = false;
            fd = fresh;
        }
    } catch (const std::bad_alloc &) {
        if (held)
            unlock_lock_file(fd);
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        if (held)
            unlock_lock_file(fd);
        return PLAT_ERROR_GEN_FAILURE;
    }
}

} // namespace velkor::platform

#endif
