// Work on several locks side by side, for calls that wait on a lock file (the
// disk, SQLite's locks) more than they compute.
#ifndef VELKOR_SIM_TOGETHER_H
#define VELKOR_SIM_TOGETHER_H

#include <cstddef>
#include <functional>

namespace vksim {

// Runs `work(i)` for every i below `count`, on at most `threads` threads, the
// caller's among them; returns when all are done. `work` must not throw.
// When no thread can be started, the caller does everything.
void for_each_together(size_t count, size_t threads, const std::function<void(size_t)> &work);

} // namespace vksim

#endif
