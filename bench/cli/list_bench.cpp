// velkor-cli list with 1, 8 and 32 simulated locks that take 1 ms per report, as real USB does: the
// time of one run (a process of its own, as users run it) and the requests each lock gets. The goal
// is 32 locks in at most twice the time of one, printed at the end.
#include "private_sim_dir.h"
#include "sim/sim_admin.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint32_t kReportLatencyMs = 1;

// Median seconds per run, by number of locks.
std::map<int64_t, double> &medians() {
    static std::map<int64_t, double> seconds;
    return seconds;
}

bool addLocks(const vksim::SimDir &dir, int64_t count, std::string &error) {
    for (int64_t i = 0; i < count; ++i) {
        vksim::NewLock lock;
        lock.name = "lock" + std::to_string(i);
        lock.pid = 0x00C0FFEE;
        error = vksim::new_lock(dir, lock);
        if (error.empty()) {
            error = vksim::edit_lock(dir, lock.name, [](vksim::LockState &state) {
                state.faults.latency_ms = kReportLatencyMs;
                return vksim::AdminError();
            });
        }
        if (!error.empty()) {
            return false;
        }
    }
    return true;
}

uint64_t requestsOf(const vksim::SimDir &dir, int64_t count) {
    uint64_t requests = 0;
    for (int64_t i = 0; i < count; ++i) {
        vksim::LockState state;
        bool plugged = false;
        if (vksim::read_lock(dir, "lock" + std::to_string(i), state, plugged).empty()) {
            requests += state.counters.requests;
        }
    }
    return requests;
}

// One `velkor-cli --json list`, its output thrown away; false unless it exits
// 0. `cpu_seconds` grows by the processor time it took, its own and the
// system's for it: the simulated locks answer inside that process, so on a
// machine of few cores this time, not the locks' 1 ms per report, bounds how
// fast many locks are listed.
bool runList(double &cpu_seconds) {
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(127);
        }
        execl(VELKOR_CLI, VELKOR_CLI, "--json", "list", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child) {
        return false;
    }
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    cpu_seconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ListLocks(benchmark::State &state) {
    const int64_t count = state.range(0);
    simtest::PrivateSimDir sim("velkor-list-bench");
    std::string error = sim.error();
    if (!sim.ready() || !addLocks(sim.dir(), count, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint64_t before = requestsOf(sim.dir(), count);
    int64_t runs = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        if (!runList(cpu_seconds)) {
            state.SkipWithError("velkor-cli list failed");
            return;
        }
        ++runs;
    }
    const uint64_t requests = requestsOf(sim.dir(), count) - before;
    state.counters["requests_per_lock"] = static_cast<double>(requests) / static_cast<double>(runs * count);
    state.counters["cpu_ms_per_run"] = cpu_seconds * 1000 / static_cast<double>(runs);
}

// The ratio wanted: the median run of 32 locks against that of one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.aggregate_name == "median") {
                const std::string name = run.run_name.str();
                medians()[std::stoll(name.substr(name.find('/') + 1))] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(ListLocks)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (medians().count(1) != 0 && medians().count(32) != 0) {
        std::printf("ratio 32 locks / 1 lock: %.2f (goal: at most 2.00)\n", medians()[32] / medians()[1]);
    }
    return 0;
}
