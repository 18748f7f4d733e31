// Owning handles for libudev objects.
#ifndef VELKOR_PLATFORM_UDEV_HANDLES_H
#define VELKOR_PLATFORM_UDEV_HANDLES_H

#include <libudev.h>

#include <memory>

namespace velkor::platform {

struct UdevUnref {
    void operator()(udev *context) const { udev_unref(context); }
    void operator()(udev_enumerate *enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device *device) const { udev_device_unref(device); }
    void operator()(udev_monitor *monitor) const { udev_monitor_unref(monitor); }
};

// The objects made from a context keep a plain pointer to it: the context must
// outlive them.
using UdevContext = std::unique_ptr<udev, UdevUnref>;
using UdevEnumeration = std::unique_ptr<udev_enumerate, UdevUnref>;
using UdevDevice = std::unique_ptr<udev_device, UdevUnref>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevUnref>;

} // namespace velkor::platform

#endif
