// Counts who is inside a critical section, in memory shared with forked
// children, so overlapping holders are caught whichever process they are in.
#ifndef VELKOR_TESTS_PLATFORM_SHARED_COUNTERS_H
#define VELKOR_TESTS_PLATFORM_SHARED_COUNTERS_H

#include <atomic>
#include <chrono>
#include <new>
#include <sys/mman.h>
#include <thread>

struct SharedCounters {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> entries{0};

    // The work done while holding the lock: long enough for a faulty lock to overlap.
    void critical_section() {
        if (inside.fetch_add(1) != 0) {
            overlaps.fetch_add(1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        inside.fetch_sub(1);
        entries.fetch_add(1);
    }

    static SharedCounters *create() {
        void *memory = ::mmap(nullptr, sizeof(SharedCounters), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : new (memory) SharedCounters;
    }
    static void destroy(SharedCounters *counters) { ::munmap(counters, sizeof(SharedCounters)); }
};

#endif
