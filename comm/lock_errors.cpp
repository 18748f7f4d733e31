/*
 * Maps the platform failures of a device's machine-wide locks to lock statuses. A missing node,
 * denied access, a bad name, lack of memory and a time-out get their own codes; any other status
 * is returned unchanged.
 */
#include "lock_errors.h"

#include "base/vk_status.h"

namespace comm {

uint32_t namedObjectError(plat_status status) {
    switch (status) {
    case PLAT_ERROR_FILE_NOT_FOUND:
        return VK_ERROR_NO_DEVICE;
    case PLAT_ERROR_ACCESS_DENIED:
        return VK_ERROR_SYSTEM_FILE_INVALID_ACCESS;
    case PLAT_ERROR_INVALID_NAME:
        return VK_ERROR_BAD_NAME;
    case PLAT_ERROR_NOT_ENOUGH_MEMORY:
        return VK_ERROR_NOT_ENOUGH_MEMORY;
    case PLAT_ERROR_TIMEOUT:
        return VK_ERROR_DEVICE_BUSY_TIMEOUT;
    default:
        return status;
    }
}

} // namespace comm
