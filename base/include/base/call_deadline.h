// One deadline for everything a lock API call waits on: another program's
// hold of the lock, another thread's operation on the same handle, however
// many times the call waits. The outermost call of a thread sets it; calls
// made within it keep it.
#ifndef VELKOR_BASE_CALL_DEADLINE_H
#define VELKOR_BASE_CALL_DEADLINE_H

#include <chrono>
#include <optional>

namespace base {

class CallDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallDeadline(std::chrono::milliseconds limit) : outer_(current_) {
        if (!current_) {
            current_ = Clock::now() + limit;
        }
    }
    // Carries a call's deadline (or none) over to a thread that works for it.
    explicit CallDeadline(std::optional<Clock::time_point> at) : outer_(current_) {
        if (!current_) {
            current_ = at;
        }
    }
    ~CallDeadline() { current_ = outer_; }
    CallDeadline(const CallDeadline &) = delete;
    CallDeadline &operator=(const CallDeadline &) = delete;

    // The deadline of the call the thread is in, if any.
    static std::optional<Clock::time_point> current() { return current_; }

private:
    static inline thread_local std::optional<Clock::time_point> current_;
    std::optional<Clock::time_point> outer_;
};

} // namespace base

#endif
