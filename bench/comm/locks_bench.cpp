// The locks that every command execution takes around its exchange, on the
// machine-wide objects of the real platform: the in-process lock for reading,
// then the communication mutex, then both released.
#include "comm/dev_locks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

namespace {

void BM_ExecutionLocks(benchmark::State &state) {
    const std::string path = "bench:locks:" + std::to_string(getpid());
    DevLocks locks{};
    if (devlocks_Create(&locks, path.c_str()) != 0) {
        state.SkipWithError("cannot create the device's locks");
        return;
    }
    for (auto _ : state) {
        uint32_t status = inproc_Read(locks.in_process, PLAT_INFINITE);
        status |= commmutex_Acquire(locks.communication, PLAT_INFINITE);
        status |= commmutex_Release(locks.communication);
        status |= inproc_Release(locks.in_process);
        if (status != 0) {
            state.SkipWithError("a lock failed");
            break;
        }
    }
    devlocks_Destroy(&locks);
}
BENCHMARK(BM_ExecutionLocks);

} // namespace

BENCHMARK_MAIN();
