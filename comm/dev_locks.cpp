/*
 * Provides the two locks a device uses. One is a platform named mutex, wrapped as CommMutex, whose
 * handle is opened by path. The other is an in-process reader-writer lock built from a std::mutex,
 * a holder count and two Waiters. devlocks_Create makes both into a DevLocks and undoes the work
 * if either fails. In the reader-writer lock, the releasing thread picks the next holders and sets
 * `active` for them before waking them, so a woken thread only takes a grant.
 */
#include "comm/dev_locks.h"

#include "base/call_deadline.h"
#include "base/vk_status.h"
#include "lock_errors.h"
#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// Maps a platform wait result to a lock status; any result not named here goes through
// namedObjectError.
uint32_t waitError(plat_status status) {
    switch (status) {
    case PLAT_OK:
        return VK_SUCCESS;
    case PLAT_WAIT_TIMEOUT:
        return VK_ERROR_TIMEOUT;
    case PLAT_ERROR_INVALID_HANDLE:
        return VK_ERROR_INVALID_HANDLE;
    default:
        return comm::namedObjectError(status);
    }
}

} // namespace

struct CommMutex {
    plat_mutex *mutex;
};

// Threads waiting for one side of the in-process lock, and the grants handed
// to them: together a semaphore whose count changes under the lock's mutex.
struct Waiters {
    // Waited on under the owning InProcRwLock's section mutex, which every caller of await and
    // grant holds.
    std::condition_variable signal;
    uint32_t waiting = 0;
    uint32_t granted = 0;

    // On a time-out the thread stops counting as waiting, so no later
    // hand-over goes to a thread that has left.
    // An infinite wait still ends at the deadline of the lock API call the
    // thread is in: the holder may be waiting for a stopped program.
    uint32_t await(std::unique_lock<std::mutex> &held, uint32_t timeout_ms) {
        ++waiting;
        // The predicate makes spurious wake-ups harmless, and it lets a grant made before the wait
        // begins be taken at once.
        const auto has_grant = [this] { return granted > 0; };
        const std::optional<base::CallDeadline::Clock::time_point> call = base::CallDeadline::current();
        if (timeout_ms == PLAT_INFINITE && !call) {
            signal.wait(held, has_grant);
        } else if (timeout_ms == PLAT_INFINITE
                       ? !signal.wait_until(held, *call, has_grant)
                       : !signal.wait_for(held, std::chrono::milliseconds(timeout_ms), has_grant)) {
            --waiting;
            // An infinite wait that reached the call deadline is reported as the lock being kept
            // busy; a finite wait that ran out is a plain time-out.
            return timeout_ms == PLAT_INFINITE ? VK_ERROR_DEVICE_BUSY_TIMEOUT : VK_ERROR_TIMEOUT;
        }
        // grant() has already removed this thread from waiting, so only the grant is consumed
        // here.
        --granted;
        return VK_SUCCESS;
    }

    // Hands the lock to `count` waiting threads.
    void grant(uint32_t count) {
        // count never exceeds waiting: handOver passes 1 or exactly readers.waiting.
        waiting -= count;
        granted += count;
        // A single grant wakes one thread. Several grants wake all, and each woken thread takes
        // one.
        if (count == 1) {
            signal.notify_one();
        } else {
            signal.notify_all();
        }
    }
};

struct InProcRwLock {
    std::mutex section;
    Waiters readers;
    Waiters writers;
    int32_t active = 0; // readers holding it, -1 for a writer, 0 when free

    // Called when the lock has become free: one writer first, else all readers.
    void handOver() {
        // A waiting writer goes before waiting readers. For example, with 3 readers waiting and no
        // writer, active becomes 3 and each reader takes one of 3 grants.
        if (writers.waiting > 0) {
            active = -1;
            writers.grant(1);
        } else if (readers.waiting > 0) {
            active = static_cast<int32_t>(readers.waiting);
            readers.grant(readers.waiting);
        }
    }
};

extern "C" uint32_t commmutex_Create(const char *path, CommMutex **mutex) {
    if (path == nullptr || mutex == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    // nothrow new yields null instead of throwing, so a failed allocation becomes a status code.
    auto *created = new (std::nothrow) CommMutex{};
    if (created == nullptr) {
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    }
    const plat_status status = plat_mutex_open(path, PLAT_OBJECT_COMMUNICATION, &created->mutex);
    if (status != PLAT_OK) {
        // The half-built wrapper is freed, and the platform failure is translated.
        delete created;
        return comm::namedObjectError(status);
    }
    *mutex = created;
    return VK_SUCCESS;
}

extern "C" uint32_t commmutex_Acquire(CommMutex *mutex, uint32_t timeout_ms) {
    if (mutex == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    return waitError(plat_mutex_lock(mutex->mutex, timeout_ms));
}

extern "C" uint32_t commmutex_Release(CommMutex *mutex) {
    if (mutex == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    return waitError(plat_mutex_unlock(mutex->mutex));
}

extern "C" void commmutex_Destroy(CommMutex *mutex) {
    if (mutex != nullptr) {
        plat_mutex_close(mutex->mutex);
        delete mutex;
    }
}

extern "C" uint32_t inproc_Create(InProcRwLock **lock) {
    if (lock == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    *lock = new (std::nothrow) InProcRwLock;
    return *lock != nullptr ? VK_SUCCESS : VK_ERROR_NOT_ENOUGH_MEMORY;
}

extern "C" uint32_t inproc_Read(InProcRwLock *lock, uint32_t timeout_ms) {
    if (lock == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> held(lock->section);
    // A reader also waits while other readers are waiting, so it does not pass them.
    if (lock->readers.waiting > 0 || lock->active < 0) {
        return lock->readers.await(held, timeout_ms);
    }
    ++lock->active;
    return VK_SUCCESS;
}

extern "C" uint32_t inproc_Write(InProcRwLock *lock, uint32_t timeout_ms) {
    if (lock == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> held(lock->section);
    // A writer waits while anyone holds the lock. When it is handed over, active is already -1 for
    // it.
    if (lock->active != 0) {
        return lock->writers.await(held, timeout_ms);
    }
    lock->active = -1;
    return VK_SUCCESS;
}

extern "C" uint32_t inproc_Release(InProcRwLock *lock) {
    if (lock == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> held(lock->section);
    if (lock->active == 0) {
        return VK_ERROR_INVALID_PARAMETER; // nothing is held
    }
    // A writer's release frees the lock at once; a reader's release frees it only when the last
    // reader leaves.
    lock->active = lock->active < 0 ? 0 : lock->active - 1;
    if (lock->active == 0) {
        lock->handOver();
    }
    return VK_SUCCESS;
}

extern "C" void inproc_Destroy(InProcRwLock *lock) {
    delete lock;
}

extern "C" uint32_t devlocks_Create(DevLocks *locks, const char *path) {
    if (locks == nullptr || path == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    *locks = DevLocks{};
    // The in-process lock is made first. If the named mutex then fails, devlocks_Destroy frees the
    // in-process lock, and the zeroed struct makes the missing mutex a null that is skipped.
    uint32_t status = inproc_Create(&locks->in_process);
    if (status == VK_SUCCESS) {
        status = commmutex_Create(path, &locks->communication);
    }
    if (status != VK_SUCCESS) {
        devlocks_Destroy(locks);
    }
    return status;
}

extern "C" void devlocks_Destroy(DevLocks *locks) {
    if (locks != nullptr) {
        // inproc_Destroy deletes a null pointer as a no-op, and commmutex_Destroy checks for null,
        // so a partly made DevLocks can be destroyed.
        inproc_Destroy(locks->in_process);
        commmutex_Destroy(locks->communication);
        *locks = DevLocks{};
    }
}
