// A lock's machine-wide mutex: an exclusive lock of its byte on the lock's
// node for the process, and within the process one owning thread at a time,
// recursively.
#include "base/guarded.h"
#include "node_locks.h"

#include <fcntl.h>
#include <thread>

using namespace velkor::platform;

namespace {

struct MutexEntry : NodeObject {
    std::thread::id owner; // the thread that holds the mutex or is taking the byte for it
    uint32_t depth = 0;
};

NodeObjects<MutexEntry> &mutexes() {
    static auto *const objects = new NodeObjects<MutexEntry>;
    return *objects;
}

plat_status lock(MutexEntry &entry, const Deadline &deadline) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(entry.guard);
    if (entry.owner == self) {
        ++entry.depth;
        return PLAT_OK;
    }
    if (!deadline.wait(entry.changed, guard, [&] { return entry.owner == std::thread::id(); })) {
        return deadline.expired();
    }
    // Ownership keeps every other thread of the process off the byte while this
    // one waits for other processes without the guard.
    entry.owner = self;
    guard.unlock();
    const int fd = entry.node->fd;
    const plat_status status =
        retry_until(deadline, [&] { return try_lock_object(fd, entry.object, F_WRLCK); });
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
    if (entry.owner != std::this_thread::get_id() || entry.depth == 0) {
        return PLAT_ERROR_NOT_OWNER;
    }
    if (--entry.depth == 0) {
        unlock_object(entry.node->fd, entry.object);
        entry.owner = std::thread::id();
        entry.changed.notify_all();
    }
    return PLAT_OK;
}

} // namespace

struct plat_mutex : ObjectHandle<MutexEntry> {};

extern "C" {

plat_status plat_mutex_open(const char *device_path, uint32_t object, plat_mutex **mutex) {
    if (!mutex || !device_path) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    *mutex = nullptr;
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
        auto handle = std::make_unique<plat_mutex>();
        const plat_status status = mutexes().open(device_path, object, *handle);
        if (status == PLAT_OK) {
            *mutex = handle.release();
        }
        return status;
    });
}

void plat_mutex_close(plat_mutex *mutex) {
    if (mutex && mutex->live()) {
        base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE, [&]() -> plat_status {
            mutexes().close(*mutex);
            return PLAT_OK;
        });
    }
    delete mutex;
}

plat_status plat_mutex_lock(plat_mutex *mutex, uint32_t timeout_ms) {
    if (!mutex || !mutex->live()) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return lock(*mutex->entry, Deadline(timeout_ms)); });
}

plat_status plat_mutex_unlock(plat_mutex *mutex) {
    if (!mutex || !mutex->live()) {
        return PLAT_ERROR_INVALID_HANDLE;
    }
    return base::guarded(PLAT_ERROR_NOT_ENOUGH_MEMORY, PLAT_ERROR_GEN_FAILURE,
                         [&]() -> plat_status { return unlock(*mutex->entry); });
}

} // extern "C"
