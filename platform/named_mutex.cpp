// Machine-wide mutex: an exclusive flock for the process, and within the
// process one owning thread at a time, recursively.
#include "base/guarded.h"
#include "shared_lock_file.h"

#include <sys/file.h>
#include <thread>

using namespace velkor::platform;

namespace {

struct MutexEntry : SharedLockFile {
    std::thread::id owner; // the thread that holds the mutex or is taking the file lock for it
    uint32_t depth = 0;
};

SharedLockFiles<MutexEntry> &mutexes() {
    static auto *const files = new SharedLockFiles<MutexEntry>(LockKind::mutex);
    return *files;
}

plat_status lock(MutexEntry &entry, const Deadline &deadline) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(entry.guard);
    if (entry.owner == self) {
        ++entry.depth;
        return PLAT_OK;
    }
    if (!deadline.wait(entry.changed, guard, [&] { return entry.owner == std::thread::id(); }))
        return deadline.expired();
    // Ownership keeps every other thread of the process off the lock file,
    // its descriptor included, while this one takes it without the guard.
    entry.owner = self;
    guard.unlock();
    const plat_status status = take_named_file(entry.file_name, entry.fd, deadline,
                                               [&](int fd) { return flock_until(fd, LOCK_EX, deadline); });
    guard.lock();
    if (status == PLAT_OK) {
        entry.depth = 1;
    } else {
        entry.owner = std::thread::id();
        entry.changed.notify_all();
    }
    return status;
}

plat_status unlock(MutexEntry &entry) {
    std::lock_guard<std::mutex> guard(entry.guard);
    if (entry.owner != std::this_thread::get_id() || entry.depth == 0)
        return PLAT_ERROR_NOT_OWNER;
    if (--entry.depth == 0) {
        ::flock(entry.fd, LOCK_UN);
        entry.owner = std::thread::id();
        entry.changed.notify_all();
    }
    return PLAT_OK;
}

} // namespace

struct plat_mutex : NamedHandle<MutexEntry> {};

extern "C" {

plat_status plat_mutex_open(const char *name, plat_mutex **mutex) {
    if (!mutex)
        return PLAT_ERROR_INVALID_PARAMETER;
    *mutex = nullptr;
    if (const plat_status status = check_object_name(name))
        return status;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto handle = std::make_unique<plat_mutex>();
        const plat_status status = mutexes().open(name, *handle);
        if (status == PLAT_OK)
            *mutex = handle.release();
        return status;
    });
}

void plat_mutex_close(plat_mutex *mutex) {
    if (mutex && mutex->live())
        base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
            mutexes().close(*mutex);
            return PLAT_OK;
        });
    delete mutex;
}

plat_status plat_mutex_lock(plat_mutex *mutex, uint32_t timeout_ms) {
    if (!mutex || !mutex->live())
        return PLAT_ERROR_INVALID_HANDLE;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return lock(*mutex->entry, Deadline(timeout_ms)); });
}

plat_status plat_mutex_unlock(plat_mutex *mutex) {
    if (!mutex || !mutex->live())
        return PLAT_ERROR_INVALID_HANDLE;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return unlock(*mutex->entry); });
}

} // extern "C"
