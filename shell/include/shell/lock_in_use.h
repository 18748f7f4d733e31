#ifndef VELKOR_LOCK_IN_USE_H
#define VELKOR_LOCK_IN_USE_H

#include <functional>

// Held by code that keeps working on a lock's entry across a modal dialog or message box. The
// event loop runs meanwhile, and following a device change then could destroy that entry; so
// device changes wait until the last holder goes.
class LockInUse {
public:
    LockInUse();
    // The last holder follows the device change that waited, if any.
    ~LockInUse();
    LockInUse(const LockInUse &) = delete;
    LockInUse &operator=(const LockInUse &) = delete;
};

// Runs `follow` now, or, while a LockInUse is held, when the last one goes. A later call while
// one waits replaces it: following the latest change covers the earlier ones.
void followWhenNoLockInUse(std::function<void()> follow);

#endif
