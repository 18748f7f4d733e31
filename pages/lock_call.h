#ifndef VELKOR_LOCK_CALL_H
#define VELKOR_LOCK_CALL_H

#include "shell/lock_work.h"
#include "wrapper/lock_entry.h"

#include <cstdint>

// Runs one lock API call on the lock's handle, opening the lock first if need be, so that a lock
// that does not open is reported with the open's status rather than as a call on handle 0. For
// work already on the lock's worker. 0, or the status with the class bits set.
template <typename Call> uint32_t callOpened(LockEntry &lock, Call call) {
    const uint32_t code = lock.ensureOpen();
    return code != 0 ? code : lockStatusCode(call(lock.handle()));
}

// callOpened() on the lock's worker, waited for.
template <typename Call> uint32_t callOnLock(LockEntry &lock, Call call) {
    return onLockWorker(lock, [&lock, &call]() { return callOpened(lock, call); });
}

#endif
