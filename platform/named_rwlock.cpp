// Machine-wide reader/writer lock: a shared flock while threads of this
// process read, an exclusive one while one of them writes.
#include "base/guarded.h"
#include "shared_lock_file.h"

#include <sys/file.h>

using namespace velkor::platform;

namespace {

struct RwlockEntry : SharedLockFile {
    uint32_t readers = 0;     // read holds of this process
    bool writing = false;     // a thread of this process holds it for writing
    bool taking_file = false; // a thread is taking the file lock for this process
};

SharedLockFiles<RwlockEntry> &rwlocks() {
    static auto *const files = new SharedLockFiles<RwlockEntry>(LockKind::rwlock);
    return *files;
}

// Takes the file lock for the process outside the guard, so that other
// threads can still time out meanwhile; `taking_file` keeps them from racing
// it, and from the descriptor, which a replaced lock file changes.
plat_status take_file(RwlockEntry &entry, std::unique_lock<std::mutex> &guard, int operation,
                      const Deadline &deadline) {
    entry.taking_file = true;
    guard.unlock();
    const plat_status status = take_named_file(entry.file_name, entry.fd, deadline,
                                               [&](int fd) { return flock_until(fd, operation, deadline); });
    guard.lock();
    entry.taking_file = false;
    entry.changed.notify_all();
    return status;
}

plat_status read(RwlockEntry &entry, const Deadline &deadline) {
    std::unique_lock<std::mutex> guard(entry.guard);
    // Readers of this process join freely while any of them reads, even past a
    // waiting writer, so a nested read never deadlocks against it.
    if (!deadline.wait(entry.changed, guard, [&] { return !entry.writing && !entry.taking_file; }))
        return deadline.expired();
    if (entry.readers == 0) {
        const plat_status status = take_file(entry, guard, LOCK_SH, deadline);
        if (status != PLAT_OK)
            return status;
    }
    ++entry.readers;
    return PLAT_OK;
}

plat_status read_release(RwlockEntry &entry) {
    std::lock_guard<std::mutex> guard(entry.guard);
    if (entry.readers == 0)
        return PLAT_ERROR_NOT_OWNER;
    if (--entry.readers == 0) {
        ::flock(entry.fd, LOCK_UN);
        entry.changed.notify_all();
    }
    return PLAT_OK;
}

plat_status write(RwlockEntry &entry, const Deadline &deadline) {
    std::unique_lock<std::mutex> guard(entry.guard);
    if (!deadline.wait(entry.changed, guard,
                       [&] { return !entry.writing && !entry.taking_file && entry.readers == 0; }))
        return deadline.expired();
    const plat_status status = take_file(entry, guard, LOCK_EX, deadline);
    if (status == PLAT_OK)
        entry.writing = true;
    return status;
}

plat_status write_release(RwlockEntry &entry) {
    std::lock_guard<std::mutex> guard(entry.guard);
    if (!entry.writing)
        return PLAT_ERROR_NOT_OWNER;
    ::flock(entry.fd, LOCK_UN);
    entry.writing = false;
    entry.changed.notify_all();
    return PLAT_OK;
}

} // namespace

struct plat_rwlock : NamedHandle<RwlockEntry> {};

namespace {

template <typename Operation> plat_status on_live(plat_rwlock *lock, Operation operation) {
    if (!lock || !lock->live())
        return PLAT_ERROR_INVALID_HANDLE;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return operation(*lock->entry); });
}

} // namespace

extern "C" {

plat_status plat_rwlock_open(const char *name, plat_rwlock **lock) {
    if (!lock)
        return PLAT_ERROR_INVALID_PARAMETER;
    *lock = nullptr;
    if (const plat_status status = check_object_name(name))
        return status;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto handle = std::make_unique<plat_rwlock>();
        const plat_status status = rwlocks().open(name, *handle);
        if (status == PLAT_OK)
            *lock = handle.release();
        return status;
    });
}

void plat_rwlock_close(plat_rwlock *lock) {
    if (lock && lock->live())
        base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
            rwlocks().close(*lock);
            return PLAT_OK;
        });
    delete lock;
}

plat_status plat_rwlock_read(plat_rwlock *lock, uint32_t timeout_ms) {
    const Deadline deadline(timeout_ms);
    return on_live(lock, [&](RwlockEntry &entry) { return read(entry, deadline); });
}

plat_status plat_rwlock_read_release(plat_rwlock *lock) {
    return on_live(lock, read_release);
}

plat_status plat_rwlock_write(plat_rwlock *lock, uint32_t timeout_ms) {
    const Deadline deadline(timeout_ms);
    return on_live(lock, [&](RwlockEntry &entry) { return write(entry, deadline); });
}

plat_status plat_rwlock_write_release(plat_rwlock *lock) {
    return on_live(lock, write_release);
}

} // extern "C"
