// Arrival and removal of real locks: a udev monitor on hidraw devices.
#ifndef VELKOR_PLATFORM_UDEV_WATCH_H
#define VELKOR_PLATFORM_UDEV_WATCH_H

#include "backend.h"

namespace velkor::platform {

// Leaves `source` empty where udev events cannot be received (no netlink, as
// in many containers): real locks then go unwatched, simulated ones do not.
plat_status linux_hid_open_change_source(std::unique_ptr<ChangeSource> &source);

} // namespace velkor::platform

#endif
