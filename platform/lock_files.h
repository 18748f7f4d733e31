// Lock files: the machine-wide side of the named objects. One file per object
// name and kind in the named-object directory, locked with flock or
// open-file-description locks, so the kernel drops a dead process's holds.
#ifndef VELKOR_PLATFORM_LOCK_FILES_H
#define VELKOR_PLATFORM_LOCK_FILES_H

#include "deadline.h"
#include "platform/platform.h"

#include <cstdint>
#include <mutex>
#include <string>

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
// Drops every lock held through `fd` (so no inherited copy keeps it) and closes it.
void close_lock_file(const RegistryLock &, int fd);

// flock `operation` (LOCK_SH or LOCK_EX) by the deadline; PLAT_WAIT_TIMEOUT when it passes.
plat_status flock_until(int fd, int operation, const Deadline &deadline);

} // namespace velkor::platform

#endif
