// Keeps C++ exceptions from crossing the C interface.
#ifndef VELKOR_PLATFORM_GUARDED_H
#define VELKOR_PLATFORM_GUARDED_H

#include "platform/platform.h"

#include <new>

namespace velkor::platform {

template <typename Body> plat_status guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return PLAT_ERROR_GEN_FAILURE;
    }
}

} // namespace velkor::platform

#endif
