// Reading and writing a 64 KiB file through the whole stack (lock command
// API, core, HID link, platform) on a simulated lock. The lock's side of
// every report is timed apart, through the linker's wrapping of the port
// calls, so that the host's own time per KiB stands beside the lock's share.
//
// The argument is the lock's latency per report in milliseconds: 0 measures
// the host, 1 is a real full-speed USB lock (one control transfer per feature
// report in a 1 ms frame). With latency, the ceiling is what the report count
// allows: 64 KiB per (reports x latency); the host's share is given as a
// percentage of that time.
#include "lockapi/vk_api.h"
#include "sim/sim_admin.h"
#include "sim/sim_port.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPid = 0x00F11E5;
constexpr uint32_t kFileSize = 64 * 1024;
constexpr char kFileName[] = "bench.dat";
constexpr char kDeveloperPin[] = "314159265358979323846264";

// Time spent inside the simulated lock (its firmware, its state file, its
// latency) and the reports and requests it was handed.
struct LockShare {
    Clock::duration time{};
    uint64_t calls = 0;
};
LockShare lock_share;

template <typename Call> uint32_t timed(Call call) {
    const Clock::time_point start = Clock::now();
    const uint32_t status = call();
    lock_share.time += Clock::now() - start;
    ++lock_share.calls;
    return status;
}

} // namespace

extern "C" {
uint32_t __real_sim_port_set_feature(sim_port *port, const void *report, uint32_t length);
uint32_t __real_sim_port_get_feature(sim_port *port, void *report, uint32_t length);

uint32_t __wrap_sim_port_set_feature(sim_port *port, const void *report, uint32_t length) {
    return timed([&] { return __real_sim_port_set_feature(port, report, length); });
}
uint32_t __wrap_sim_port_get_feature(sim_port *port, void *report, uint32_t length) {
    return timed([&] { return __real_sim_port_get_feature(port, report, length); });
}
}

namespace {

// A simulator directory of its own with one HID lock, opened with the
// developer PIN verified and holding a 64 KiB data file.
class BenchLock {
public:
    explicit BenchLock(uint32_t latency_ms) {
        char pattern[] = "/tmp/velkor-lockapi-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        vk_use_simulated_locks((root_ + "/sim").c_str());
        const vksim::SimDir dir(root_ + "/sim");
        std::string error;
        dir.ensure_layout(error);
        vksim::NewLock lock;
        lock.name = "bench";
        lock.pid = kPid;
        lock.links = vksim::kLinkHid;
        if (!vksim::new_lock(dir, lock).empty()) {
            return;
        }
        st_vk_lock_desc desc{};
        uint32_t count = 0;
        st_vk_lock_file_info info{};
        std::strcpy(info.name, kFileName);
        info.type = VK_FILE_DATA;
        info.access = VK_ACCESS_READ_WRITE;
        info.size = kFileSize;
        ready_ = vk_enum_locks(&desc, 1, &count) == 0 && count == 1 &&
                 vk_open(&desc, VK_OPEN_EXCLUSIVE, &handle_) == 0 &&
                 vk_verify_pin(handle_, VK_PIN_DEVELOPER, kDeveloperPin) == 0 &&
                 vk_create_file(handle_, &info) == 0;
        // Set last, so that the set-up runs at full speed.
        ready_ = ready_ && vksim::edit_lock(dir, "bench", [&](vksim::LockState &state) {
                               state.faults.latency_ms = latency_ms;
                               return vksim::AdminError();
                           }).empty();
    }
    ~BenchLock() {
        if (handle_ != 0) {
            vk_close(handle_);
        }
        std::filesystem::remove_all(root_);
    }
    BenchLock(const BenchLock &) = delete;
    BenchLock &operator=(const BenchLock &) = delete;

    bool ready() const { return ready_; }
    uint32_t handle() const { return handle_; }

private:
    std::string root_;
    uint32_t handle_ = 0;
    bool ready_ = false;
};

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_File64KiB(benchmark::State &state, bool write) {
    const auto latency_ms = static_cast<uint32_t>(state.range(0));
    BenchLock lock(latency_ms);
    if (!lock.ready()) {
        return state.SkipWithError("cannot set the lock up");
    }
    std::vector<uint8_t> data(kFileSize, 0x5A);
    lock_share = LockShare();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const uint32_t status = write ? vk_write_file(lock.handle(), kFileName, 0, kFileSize, data.data())
                                      : vk_read_file(lock.handle(), kFileName, 0, kFileSize, data.data());
        if (status != 0) {
            return state.SkipWithError(("status " + std::to_string(status)).c_str());
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    const double total = seconds(Clock::now() - start) / iterations;
    const double lock_time = seconds(lock_share.time) / iterations;
    const double host = total - lock_time;
    const double reports = static_cast<double>(lock_share.calls) / iterations;
    const double kib = kFileSize / 1024.0;
    state.counters["host_us_per_KiB"] = host * 1e6 / kib;
    state.counters["lock_us_per_KiB"] = lock_time * 1e6 / kib;
    state.counters["reports"] = reports;
    state.counters["KiB_per_s"] = kib / total;
    if (latency_ms > 0) {
        const double ceiling = reports * latency_ms / 1000.0;
        state.counters["ceiling_KiB_per_s"] = kib / ceiling;
        state.counters["pct_of_ceiling"] = 100.0 * ceiling / total;
        state.counters["host_pct_of_ceiling"] = 100.0 * host / ceiling;
    }
}
BENCHMARK_CAPTURE(BM_File64KiB, read, false)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_File64KiB, write, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
