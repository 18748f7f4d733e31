// Nothing thrown inside the library crosses its C interface.
#ifndef VELKOR_LOCKAPI_GUARDED_H
#define VELKOR_LOCKAPI_GUARDED_H

#include "base/vk_status.h"

#include <cstdint>

namespace vk {

// The operation's status; VK_ERROR_MALLOC_MEMORY when it ran out of memory
// (or of another resource the standard library reports by throwing).
template <typename Operation> uint32_t guarded(Operation operation) noexcept {
    try {
        return operation();
    } catch (...) {
        return VK_ERROR_MALLOC_MEMORY;
    }
}

} // namespace vk

#endif
