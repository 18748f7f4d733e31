// What one open costs as more locks are attached: vk_open of one lock among 1, 8 and 32 simulated
// locks at 1 ms per report, by a descriptor that carries only the PID (the lock API then looks the
// lock up) and by the full descriptor from vk_enum_locks; the requests the opened lock and every
// other lock get per open. The goal is a flat cost: an open costs only its own lock. The first open
// in a process reads every lock it has not read before; it is made before the measured ones, and
// the requests every other lock got from it are shown apart. Beside them: opens of a fast lock
// while a slow lock is being opened again and again.
#include "lockapi/vk_api.h"
#include "private_sim_dir.h"
#include "sim/sim_admin.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kReportLatencyMs = 1;
constexpr uint32_t kOpenedPid = 0x00C0FFEE;
constexpr uint32_t kOtherPid = 0x00BEEF00;

std::string lockName(int64_t i) {
    return "lock" + std::to_string(i);
}

// Lock 0 is the one opened; the others have another PID.
bool addLocks(const vksim::SimDir &dir, int64_t count, std::string &error) {
    for (int64_t i = 0; i < count && error.empty(); ++i) {
        vksim::NewLock lock;
        lock.name = lockName(i);
        lock.pid = i == 0 ? kOpenedPid : kOtherPid;
        error = vksim::new_lock(dir, lock);
        if (error.empty()) {
            error = vksim::edit_lock(dir, lock.name, [](vksim::LockState &state) {
                state.faults.latency_ms = kReportLatencyMs;
                return vksim::AdminError();
            });
        }
    }
    return error.empty();
}

uint64_t requestsOf(const vksim::SimDir &dir, const std::string &name) {
    vksim::LockState state;
    bool plugged = false;
    return vksim::read_lock(dir, name, state, plugged).empty() ? state.counters.requests : 0;
}

void measureOpens(benchmark::State &state, bool byPidOnly) {
    const int64_t count = state.range(0);
    simtest::PrivateSimDir sim("velkor-open-bench");
    std::string error = sim.error();
    if (!sim.ready() || !addLocks(sim.dir(), count, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    st_vk_lock_desc desc{};
    desc.pid = kOpenedPid;
    if (!byPidOnly) {
        std::vector<st_vk_lock_desc> found(static_cast<size_t>(count));
        uint32_t listed = 0;
        if (vk_enum_locks(found.data(), static_cast<uint32_t>(count), &listed) != 0 || listed == 0) {
            state.SkipWithError("vk_enum_locks failed");
            return;
        }
        desc = found[0];
    }
    const auto requestsOfOthers = [&] {
        uint64_t sum = 0;
        for (int64_t i = 1; i < count; ++i) {
            sum += requestsOf(sim.dir(), lockName(i));
        }
        return sum;
    };
    const uint64_t beforeFirst = requestsOfOthers();
    uint32_t first = 0;
    if (vk_open(&desc, VK_OPEN_SHARED, &first) != 0) {
        state.SkipWithError("vk_open failed");
        return;
    }
    vk_close(first);
    const uint64_t othersBefore = requestsOfOthers();
    const uint64_t openedBefore = requestsOf(sim.dir(), lockName(0));
    int64_t opens = 0;
    for (auto _ : state) {
        uint32_t handle = 0;
        if (vk_open(&desc, VK_OPEN_SHARED, &handle) != 0) {
            state.SkipWithError("vk_open failed");
            return;
        }
        vk_close(handle);
        ++opens;
    }
    const uint64_t others = requestsOfOthers() - othersBefore;
    const auto perOpen = [opens](uint64_t requests) {
        return static_cast<double>(requests) / static_cast<double>(opens);
    };
    state.counters["opened_lock_requests"] = perOpen(requestsOf(sim.dir(), lockName(0)) - openedBefore);
    state.counters["other_locks_requests"] = perOpen(others);
    state.counters["first_open_other_locks_requests"] = static_cast<double>(othersBefore - beforeFirst);
}

void OpenByPid(benchmark::State &state) {
    measureOpens(state, true);
}

void OpenByDescriptor(benchmark::State &state) {
    measureOpens(state, false);
}

// Opens by PID of a fast lock while another program's worth of opens keeps a
// slow lock (250 ms per report) busy on a thread of its own: the slow lock
// must delay only opens of itself.
void OpenBesideASlowLock(benchmark::State &state) {
    constexpr uint32_t kSlowLatencyMs = 250;
    constexpr uint32_t kSlowPid = 0x00510100;
    simtest::PrivateSimDir sim("velkor-open-bench");
    std::string error = sim.error();
    if (!sim.ready() || !addLocks(sim.dir(), state.range(0), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string slow = lockName(state.range(0) - 1);
    error = vksim::edit_lock(sim.dir(), slow, [](vksim::LockState &lock) {
        lock.faults.latency_ms = kSlowLatencyMs;
        lock.identity.pid = kSlowPid;
        return vksim::AdminError();
    });
    st_vk_lock_desc fast{};
    fast.pid = kOpenedPid;
    uint32_t handle = 0;
    if (!error.empty() || vk_open(&fast, VK_OPEN_SHARED, &handle) != 0) {
        state.SkipWithError("the first open failed");
        return;
    }
    vk_close(handle);
    std::atomic<bool> stop{false};
    std::atomic<int> slowOpens{0};
    std::thread busy([&] {
        st_vk_lock_desc other{};
        other.pid = kSlowPid;
        while (!stop) {
            uint32_t slowHandle = 0;
            if (vk_open(&other, VK_OPEN_SHARED, &slowHandle) == 0) {
                vk_close(slowHandle);
                ++slowOpens;
            }
        }
    });
    for (auto _ : state) {
        if (vk_open(&fast, VK_OPEN_SHARED, &handle) != 0) {
            state.SkipWithError("vk_open failed");
            break;
        }
        vk_close(handle);
    }
    stop = true;
    busy.join();
    state.counters["slow_lock_opens"] = static_cast<double>(slowOpens);
}

} // namespace

BENCHMARK(OpenBesideASlowLock)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(OpenByPid)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(OpenByDescriptor)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

BENCHMARK_MAIN();
