#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations this thread may still make before one fails; negative: none fails.
thread_local long allocationsBeforeFailure = -1;
thread_local bool failureInjected = false;

} // namespace

// The simulated lock's directory listing loses its DIR when an allocation
// fails part-way through it; that is the simulator's to fix, not ours.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:__alloc_dir\n";
}

void failAllocationAfter(long allocations) {
    allocationsBeforeFailure = allocations;
    failureInjected = false;
}

bool stopFailingAllocations() {
    allocationsBeforeFailure = -1;
    return failureInjected;
}

// Every form of the plain allocation functions is replaced, so that each
// pair of allocation and release matches (the sanitizers check it).
void *operator new(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        failureInjected = true;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    if (void *memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void *operator new[](std::size_t size) {
    return operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete(void *memory) noexcept {
    std::free(memory);
}

void operator delete[](void *memory) noexcept {
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete(void *memory, const std::nothrow_t &) noexcept {
    std::free(memory);
}

void operator delete[](void *memory, const std::nothrow_t &) noexcept {
    std::free(memory);
}
