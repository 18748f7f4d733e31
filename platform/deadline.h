// The end of a wait on a lock's mutex or marker: the caller's time-out in
// milliseconds, but never later than the wait limit (PLAT_INFINITE included)
// nor than the deadline of the lock API call the thread is in.
#ifndef VELKOR_PLATFORM_DEADLINE_H
#define VELKOR_PLATFORM_DEADLINE_H

#include "base/call_deadline.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velkor::platform {

// PLAT_NAMED_WAIT_LIMIT_MS, or the shorter limit VELKOR_NAMED_WAIT_MS asks for.
uint32_t named_wait_limit_ms();

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(uint32_t timeout_ms) : Deadline(timeout_ms, named_wait_limit_ms()) {}

    bool passed() const { return Clock::now() >= at_; }
    Clock::duration remaining() const { return std::max(at_ - Clock::now(), Clock::duration::zero()); }

    // What a wait that reached the deadline answers: PLAT_WAIT_TIMEOUT when the
    // caller's own time-out ran out, PLAT_ERROR_TIMEOUT when the limit or the
    // call's deadline cut it short.
    plat_status expired() const { return limited_ ? PLAT_ERROR_TIMEOUT : PLAT_WAIT_TIMEOUT; }

    // Waits on `changed` until `ready` holds; false when the deadline came first.
    template <typename Ready>
    bool wait(std::condition_variable &changed, std::unique_lock<std::mutex> &lock, Ready ready) const {
        return changed.wait_until(lock, at_, ready);
    }

private:
    Deadline(uint32_t timeout_ms, uint32_t limit_ms)
        : limited_(timeout_ms > limit_ms),
          at_(Clock::now() + std::chrono::milliseconds(limited_ ? limit_ms : timeout_ms)) {
        const std::optional<Clock::time_point> call = base::CallDeadline::current();
        if (call && *call < at_) {
            at_ = *call;
            limited_ = true;
        }
    }

    bool limited_;
    Clock::time_point at_;
};

} // namespace velkor::platform

#endif
