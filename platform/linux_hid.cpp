// Real locks through hidraw: discovery with libudev, feature reports with the
// hidraw ioctls. Only the HID class has real interfaces; the USB link's
// I/O-control driver does not exist on Linux.
#include "backend.h"
#include "hid_errno.h"
#include "hid_hardware_ids.h"
#include "udev_handles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velkor::platform {
namespace {

const char *property(udev_device *device, const char *name) {
    return device ? udev_device_get_property_value(device, name) : nullptr;
}

const char *attribute(udev_device *device, const char *name) {
    return device ? udev_device_get_sysattr_value(device, name) : nullptr;
}

// The parents belong to `hidraw` and go with it.
std::string hardware_ids_of(udev_device *hidraw) {
    udev_device *hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    udev_device *usb_interface =
        udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface");
    udev_device *usb_device = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    return hid_hardware_ids(property(hid, "HID_ID"), attribute(usb_device, "bcdDevice"),
                            attribute(usb_interface, "bInterfaceNumber"));
}

// udev's initialisation time of the node's device, in microseconds: a device
// plugged in again, or another device given the same node, is initialised anew.
// A node udev has not initialised has no generation.
std::optional<uint64_t> generation_of(udev_device *hidraw) {
    const char *initialized = property(hidraw, "USEC_INITIALIZED");
    char *end = nullptr;
    errno = 0;
    const unsigned long long usec = initialized ? std::strtoull(initialized, &end, 10) : 0;
    if (!initialized || end == initialized || *end != '\0' || errno != 0 || usec == 0) {
        return std::nullopt;
    }
    return usec;
}

} // namespace

bool linux_hid_is_node(dev_t number) {
    const UdevContext context(udev_new());
    if (!context) {
        return false;
    }
    const UdevDevice node(udev_device_new_from_devnum(context.get(), 'c', number));
    const char *subsystem = node ? udev_device_get_subsystem(node.get()) : nullptr;
    return subsystem && std::strcmp(subsystem, "hidraw") == 0;
}

namespace {

class HidrawDevice final : public plat_device {
public:
    HidrawDevice() = default;
    HidrawDevice(const HidrawDevice &) = delete;
    HidrawDevice &operator=(const HidrawDevice &) = delete;
    ~HidrawDevice() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    plat_status open(const char *path) {
        struct stat named;
        if (::stat(path, &named) != 0) {
            return hid_status_from_errno(errno);
        }
        if (!S_ISCHR(named.st_mode) || !linux_hid_is_node(named.st_rdev)) {
            return PLAT_ERROR_FILE_NOT_FOUND;
        }
        do {
            fd_ = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            return hid_status_from_errno(errno);
        }
        // The node may have been replaced since it was checked.
        struct stat opened;
        if (::fstat(fd_, &opened) != 0) {
            return hid_status_from_errno(errno);
        }
        if (!S_ISCHR(opened.st_mode) || opened.st_rdev != named.st_rdev) {
            return PLAT_ERROR_FILE_NOT_FOUND;
        }
        node_ = opened.st_rdev;
        return PLAT_OK;
    }

    plat_status ioctl(uint32_t, const void *, uint32_t, void *, uint32_t, uint32_t *) override {
        return PLAT_ERROR_INVALID_FUNCTION;
    }

    plat_status set_feature(const uint8_t *report, uint32_t length) override {
        // The kernel only reads the report it is given to send.
        return transfer(HIDIOCSFEATURE(length), const_cast<uint8_t *>(report), length);
    }

    plat_status get_feature(uint8_t *report, uint32_t length) override {
        const plat_status status = transfer(HIDIOCGFEATURE(length), report, length);
        if (status != PLAT_OK) {
            // Keep the report ID; a partial or failed read leaves no data behind.
            std::memset(report + 1, 0, length - 1);
        }
        return status;
    }

    // hidraw keeps its own input queue; there is nothing to size.
    plat_status set_num_input_buffers(uint32_t) override { return PLAT_OK; }

    // The node opened, whatever its path names by now.
    plat_status plug_generation(uint64_t &generation) const override {
        return linux_hid_node_generation(node_, generation);
    }

private:
    // A whole report each way; anything shorter is a failed transfer.
    plat_status transfer(unsigned long request, uint8_t *report, uint32_t length) {
        int done;
        do {
            done = ::ioctl(fd_, request, report);
        } while (done < 0 && errno == EINTR);
        if (done < 0) {
            return hid_status_from_errno(errno);
        }
        return static_cast<uint32_t>(done) == length ? PLAT_OK : PLAT_ERROR_GEN_FAILURE;
    }

    int fd_ = -1;
    dev_t node_ = 0;
};

} // namespace

plat_status linux_hid_list_interfaces(const plat_guid &interface_class, InterfaceList &out) {
    if (!same_guid(interface_class, kHidClass)) {
        return PLAT_OK;
    }
    const UdevContext context(udev_new());
    if (!context) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    const UdevEnumeration enumeration(udev_enumerate_new(context.get()));
    if (!enumeration) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    int result = udev_enumerate_add_match_subsystem(enumeration.get(), "hidraw");
    if (result >= 0) {
        result = udev_enumerate_scan_devices(enumeration.get());
    }
    if (result < 0) {
        return hid_status_from_errno(-result);
    }

    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        // A device that left since the scan is simply not listed.
        const UdevDevice hidraw(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        const char *node = hidraw ? udev_device_get_devnode(hidraw.get()) : nullptr;
        if (node) {
            out.push_back(Interface{node, hardware_ids_of(hidraw.get()), generation_of(hidraw.get())});
        }
    }
    return PLAT_OK;
}

// The node must still be a hidraw device's.
plat_status linux_hid_device_generation(const char *path, uint64_t &generation) {
    struct stat named;
    if (::stat(path, &named) != 0) {
        return hid_status_from_errno(errno);
    }
    if (!S_ISCHR(named.st_mode)) {
        return PLAT_ERROR_FILE_NOT_FOUND;
    }
    return linux_hid_node_generation(named.st_rdev, generation);
}

plat_status linux_hid_node_generation(dev_t number, uint64_t &generation) {
    const UdevContext context(udev_new());
    if (!context) {
        return PLAT_ERROR_GEN_FAILURE;
    }
    const UdevDevice node(udev_device_new_from_devnum(context.get(), 'c', number));
    const char *subsystem = node ? udev_device_get_subsystem(node.get()) : nullptr;
    if (!subsystem || std::strcmp(subsystem, "hidraw") != 0) {
        return PLAT_ERROR_FILE_NOT_FOUND;
    }
    const std::optional<uint64_t> initialized = generation_of(node.get());
    if (!initialized) {
        return PLAT_ERROR_FILE_NOT_FOUND;
    }
    generation = *initialized;
    return PLAT_OK;
}

plat_status linux_hid_open_device(const char *path, std::unique_ptr<plat_device> &device) {
    auto opened = std::make_unique<HidrawDevice>();
    const plat_status status = opened->open(path);
    if (status == PLAT_OK) {
        device = std::move(opened);
    }
    return status;
}

} // namespace velkor::platform
