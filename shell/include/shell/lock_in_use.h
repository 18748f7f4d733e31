#ifndef VELKOR_LOCK_IN_USE_H
#define VELKOR_LOCK_IN_USE_H

#include <functional>

// Held by code that keeps working on a lock's entry across a modal dialog, a message box or a wait
// for the lock's worker. The event loop runs meanwhile, and following a device change then could
// destroy that entry; so device changes, and whatever else must not change the window under the
// holder, wait until the last holder goes.
class LockInUse {
public:
    LockInUse();
    // The last holder has what waited run from the event loop, once the code that held it has
    // returned there.
    ~LockInUse();
    LockInUse(const LockInUse &) = delete;
    LockInUse &operator=(const LockInUse &) = delete;
};

bool isAnyLockInUse();

// Runs `follow` now, or, while a LockInUse is held, once none is. A later call while one waits
// replaces it: following the latest change covers the earlier ones.
void followWhenNoLockInUse(std::function<void()> follow);

// Runs `work` now, or, while a LockInUse is held, once none is, after the work queued before it.
void runWhenNoLockInUse(std::function<void()> work);

#endif
