#include "lock_wait.h"

#include "failure.h"
#include "text_formats.h"

#include <algorithm>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// A lock can arrive before it answers: between two changes the locks are looked at again after
// this long, so such a lock is not missed until the next change.
constexpr std::chrono::milliseconds kLookAgain{1000};

bool matchingLockAttached(const LockSelection &selection) {
    const std::vector<AttachedLock> locks = selectedAmong(attachedLocks(), selection);
    return std::any_of(locks.begin(), locks.end(),
                       [](const AttachedLock &lock) { return identified(lock.desc); });
}

// The lock API's device watch; where it cannot be had (no udev, say), the locks are looked at
// again every kLookAgain all the same.
class Watch {
public:
    Watch() { open(); }
    ~Watch() { vk_watch_close(watch_); }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    // Waits for changes at most `limit`; whatever it takes, the locks are to be looked at again.
    void waitForChanges(std::chrono::milliseconds limit) {
        pollfd readable{vk_watch_fd(watch_), POLLIN, 0};
        // A negative descriptor is never readable: poll then only waits.
        if (::poll(&readable, 1, static_cast<int>(limit.count())) <= 0) {
            return;
        }
        uint32_t changes = 0;
        if (vk_watch_read(watch_, &changes) != 0) {
            // Changes may have been missed and the watch is spent: a new one starts afresh.
            vk_watch_close(watch_);
            open();
        }
    }

private:
    void open() {
        if (vk_watch_open(&watch_) != 0) {
            watch_ = nullptr;
        }
    }

    vk_watch *watch_ = nullptr;
};

std::string wanted(const LockSelection &selection) {
    return selection.serial ? "no lock with the serial " + *selection.serial
           : selection.pid  ? "no lock with the PID " + pidText(*selection.pid)
                            : "no lock";
}

} // namespace

void waitForLock(const LockSelection &selection, std::chrono::seconds limit) {
    // Watching from before the first look: a lock plugged in between is not missed.
    Watch watch;
    const Clock::time_point deadline = Clock::now() + limit;
    while (!matchingLockAttached(selection)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            throw Failure::noLock(wanted(selection) + " was plugged in within " +
                                  std::to_string(limit.count()) +
                                  (limit.count() == 1 ? " second" : " seconds"));
        }
        watch.waitForChanges(std::min(left, kLookAgain));
    }
}
