#include "hid_errno.h"

#include "errno_status.h"

namespace velkor::platform {
namespace {

struct ErrnoStatus {
    int error;
    plat_status status;
};

// Where device I/O reads differently from the rest of the seam. Once a lock is
// unplugged, hidraw answers ENODEV; the USB transfer under it can end first
// with a shut-down endpoint. A stall (EPIPE) is a busy lock that is not ready
// to hand over its report yet: asked again, it answers.
constexpr ErrnoStatus kHidErrors[] = {
    {EPIPE, PLAT_ERROR_GEN_FAILURE},
    {ESHUTDOWN, PLAT_ERROR_DEVICE_NOT_CONNECTED},
    {EINVAL, PLAT_ERROR_INVALID_PARAMETER},
    {ENOTTY, PLAT_ERROR_INVALID_FUNCTION},
};

} // namespace

plat_status hid_status_from_errno(int error) {
    for (const ErrnoStatus &entry : kHidErrors) {
        if (entry.error == error) {
            return entry.status;
        }
    }
    return status_from_errno(error);
}

} // namespace velkor::platform
