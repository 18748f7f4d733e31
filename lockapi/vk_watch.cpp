// The device-change watch of the platform, offered with the lock API so that
// programs on the API get hot-plug without reaching below it.
#include "lockapi/vk_api.h"

#include "base/guarded.h"
#include "platform/platform.h"

#include <new>

// Owns the platform watch behind a pointer callers cannot see into; vk_watch_close closes that
// watch and then frees the wrapper.
struct vk_watch {
    plat_watch *platform = nullptr;
};

namespace {

// Only called with a nonzero platform status. Memory exhaustion and access denial keep codes of
// their own, and any other failure becomes VK_ERROR_DEVICE_ERROR.
uint32_t watchError(plat_status status) {
    switch (status) {
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    case PLAT_ERROR_ACCESS_DENIED:
        return VK_ERROR_SYSTEM_FILE_INVALID_ACCESS;
    default:
        return VK_ERROR_DEVICE_ERROR;
    }
}

} // namespace

extern "C" uint32_t vk_watch_open(vk_watch **watch) {
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&]() -> uint32_t {
        if (watch == nullptr) {
            return VK_ERROR_INVALID_PARAMETER;
        }
        *watch = nullptr;
        auto *opened = new vk_watch;
        if (const plat_status status = plat_watch_open(&opened->platform)) {
            // The half-built wrapper is freed when the platform open fails.
            delete opened;
            return watchError(status);
        }
        *watch = opened;
        return VK_SUCCESS;
    });
}

extern "C" int vk_watch_fd(const vk_watch *watch) {
    // A null watch gives -1 rather than reaching into the platform.
    return watch == nullptr ? -1 : plat_watch_fd(watch->platform);
}

extern "C" uint32_t vk_watch_read(vk_watch *watch, uint32_t *changes) {
    if (watch == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    if (changes == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    uint32_t seen = 0;
    // On failure *changes is left untouched. On success only the arrival and removal bits are
    // carried over as their VK counterparts, and any other platform bit is dropped.
    if (const plat_status status = plat_watch_read(watch->platform, &seen)) {
        return watchError(status);
    }
    *changes = (seen & PLAT_CHANGE_ARRIVAL ? VK_CHANGE_ARRIVAL : 0u) |
               (seen & PLAT_CHANGE_REMOVAL ? VK_CHANGE_REMOVAL : 0u);
    return VK_SUCCESS;
}

extern "C" void vk_watch_close(vk_watch *watch) {
    if (watch == nullptr) {
        return;
    }
    // The platform watch is closed while its wrapper still exists, then the wrapper is freed.
    plat_watch_close(watch->platform);
    delete watch;
}
