// Real locks through hidraw, found and watched with libudev. Until that backend
// lands no real lock is found and no real path opens.
#include "backend.h"

namespace velkor::platform {

plat_status linux_hid_list_interfaces(const plat_guid &, InterfaceList &) {
    return PLAT_OK;
}

plat_status linux_hid_open_device(const char *, std::unique_ptr<plat_device> &) {
    return PLAT_ERROR_FILE_NOT_FOUND;
}

} // namespace velkor::platform
