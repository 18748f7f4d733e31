/*
 * Spreads the indices over threads that each claim the next unclaimed one from a shared atomic
 * counter, so a slow call holds back only its own thread; the caller works too, then joins the
 * helpers.
 */
#include "storage/sim_together.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vksim {

void for_each_together(size_t count, size_t threads, const std::function<void(size_t)> &work) {
    std::atomic<size_t> next{0};
    const auto work_through = [&] {
        for (size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min(count, threads);
    // Starts at 1 because the caller is the last worker; when count or threads is 0, wanted is 0
    // and no helper starts.
    for (size_t started = 1; started < wanted; ++started) {
        try {
            helpers.emplace_back(work_through);
        } catch (const std::system_error &) {
            break; // those started so far, and the caller, do the rest
        }
    }
    work_through();
    for (std::thread &helper : helpers) {
        helper.join();
    }
}

} // namespace vksim
