#ifndef VELKOR_LOCK_LIST_HOLD_H
#define VELKOR_LOCK_LIST_HOLD_H

#include <functional>

// Holds the whole lock list still: taken by every modal step (a message box, a dialog, a file
// dialog, a wait for a lock's worker) for as long as it runs. The event loop runs meanwhile, and
// following a device change then could destroy the entries the code around the step works on; so
// device changes, and whatever else must not change the list or the window under that code, wait
// until the last hold goes. Code between two steps runs without the event loop, so nothing can
// change the list there either.
class LockListHold {
public:
    LockListHold();
    // The last hold has what waited run from the event loop, once the code that took it has
    // returned there.
    ~LockListHold();
    LockListHold(const LockListHold &) = delete;
    LockListHold &operator=(const LockListHold &) = delete;
};

bool isLockListHeld();

// Runs `follow` now, or, while the list is held, once it no longer is. A later call while one waits
// replaces it: following the latest change covers the earlier ones.
void followWhenLockListFree(std::function<void()> follow);

// Runs `work` now, or, while the list is held, once it no longer is, after the work queued before it.
void runWhenLockListFree(std::function<void()> work);

#endif
