// Windows-style error numbers for what hidraw device I/O answers.
#ifndef VELKOR_PLATFORM_HID_ERRNO_H
#define VELKOR_PLATFORM_HID_ERRNO_H

#include "platform/platform.h"

namespace velkor::platform {

// A lock pulled out mid-transfer must read as PLAT_ERROR_DEVICE_NOT_CONNECTED,
// since the HID link keeps polling on every other error.
plat_status hid_status_from_errno(int error);

} // namespace velkor::platform

#endif
