// Windows-style system error numbers for the errno values the seam meets.
#ifndef VELKOR_PLATFORM_ERRNO_STATUS_H
#define VELKOR_PLATFORM_ERRNO_STATUS_H

#include "platform/platform.h"

#include <cerrno>

namespace velkor::platform {

// Any errno not listed here, 0 included, becomes PLAT_ERROR_GEN_FAILURE. Running out of
// descriptors, space or record locks reads as PLAT_ERROR_NOT_ENOUGH_MEMORY, and ELOOP and EROFS
// read as PLAT_ERROR_ACCESS_DENIED.
inline plat_status status_from_errno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return PLAT_ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EROFS:
        return PLAT_ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
    case EMFILE:
    case ENFILE:
    case ENOLCK:
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return PLAT_ERROR_INVALID_NAME;
    case EBADF:
        return PLAT_ERROR_INVALID_HANDLE;
    case ENODEV:
    case ENXIO:
        return PLAT_ERROR_DEVICE_NOT_CONNECTED;
    default:
        return PLAT_ERROR_GEN_FAILURE;
    }
}

} // namespace velkor::platform

#endif
