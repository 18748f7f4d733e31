// The kernel's thread identifier, unique machine-wide while the thread lives.
// The HID link puts it in every frame, so each thread asks the kernel once and
// keeps it; a forked child, whose one thread has an identifier of its own,
// asks again.
#include "platform/platform.h"

#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<uint32_t> fork_generation{0};

uint32_t current_generation() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    return fork_generation.load(std::memory_order_relaxed);
}

struct KnownId {
    uint32_t id = 0;
    uint32_t generation = 0;
    bool known = false;
};

} // namespace

extern "C" uint32_t plat_thread_id(void) {
    thread_local KnownId known;
    const uint32_t generation = current_generation();
    if (!known.known || known.generation != generation) {
        known.id = static_cast<uint32_t>(gettid());
        known.generation = generation;
        known.known = true;
    }
    return known.id;
}
