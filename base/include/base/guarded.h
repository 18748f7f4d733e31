// Nothing thrown inside our layers crosses a C interface: every C entry point
// runs its body through guarded and answers a status instead.
#ifndef VELKOR_BASE_GUARDED_H
#define VELKOR_BASE_GUARDED_H

#include <cstdint>
#include <new>

namespace base {

// The body's status; out_of_memory when it threw std::bad_alloc, failure for
// anything else thrown (the standard library's other resource failures).
template <typename Body> uint32_t guarded(uint32_t out_of_memory, uint32_t failure, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return out_of_memory;
    } catch (...) {
        return failure;
    }
}

// For layers that answer one status for running out of memory or of another
// resource.
template <typename Body> uint32_t guarded(uint32_t out_of_resources, Body body) noexcept {
    return guarded(out_of_resources, out_of_resources, body);
}

} // namespace base

#endif
