// The end of a wait given in milliseconds, PLAT_INFINITE meaning none.
#ifndef VELKOR_PLATFORM_DEADLINE_H
#define VELKOR_PLATFORM_DEADLINE_H

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velkor::platform {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(uint32_t timeout_ms)
        : infinite_(timeout_ms == PLAT_INFINITE), at_(Clock::now() + std::chrono::milliseconds(timeout_ms)) {}

    bool infinite() const { return infinite_; }
    bool passed() const { return !infinite_ && Clock::now() >= at_; }
    Clock::duration remaining() const { return infinite_ ? Clock::duration::max() : at_ - Clock::now(); }

    // Waits on `changed` until `ready` holds; false when the deadline came first.
    template <typename Ready>
    bool wait(std::condition_variable &changed, std::unique_lock<std::mutex> &lock, Ready ready) const {
        if (infinite_) {
            changed.wait(lock, ready);
            return true;
        }
        return changed.wait_until(lock, at_, ready);
    }

private:
    bool infinite_;
    Clock::time_point at_;
};

} // namespace velkor::platform

#endif
