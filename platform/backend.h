// What each device backend (simulated locks, real hidraw locks) supplies to
// the dispatch in devices.cpp.
#ifndef VELKOR_PLATFORM_BACKEND_H
#define VELKOR_PLATFORM_BACKEND_H

#include "platform/platform.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// An open device of some backend.
struct plat_device {
    virtual ~plat_device() = default;
    virtual plat_status ioctl(uint32_t control_code, const void *input, uint32_t input_length, void *output,
                              uint32_t output_capacity, uint32_t *output_length) = 0;
    // `length` is PLAT_HID_REPORT_SIZE and byte 0 a valid report ID (checked by the dispatch).
    virtual plat_status set_feature(const uint8_t *report, uint32_t length) = 0;
    virtual plat_status get_feature(uint8_t *report, uint32_t length) = 0;
    virtual plat_status set_num_input_buffers(uint32_t count) = 0;
    // The plug generation of the device as it was opened.
    virtual plat_status plug_generation(uint64_t &generation) const = 0;
};

namespace velkor::platform {

// One present interface of a device class.
struct Interface {
    std::string path;
    std::string hardware_ids;           // multi-string without its final terminator: "A\0B\0", "" for none
    std::optional<uint64_t> generation; // the device's plug generation when it was listed
};
using InterfaceList = std::vector<Interface>;

// Where a backend's device changes come from: a descriptor that is readable
// while changes are pending, drained without blocking.
class ChangeSource {
public:
    virtual ~ChangeSource() = default;
    virtual int fd() const = 0;
    // ORs the PLAT_CHANGE_* bits of what was pending into `changes`.
    virtual plat_status drain(uint32_t &changes) = 0;
};

// Simulated locks: paths beginning with "sim:".
bool sim_owns_path(const char *path);
plat_status sim_list_interfaces(const plat_guid &interface_class, InterfaceList &out);
plat_status sim_open_device(const char *path, std::unique_ptr<plat_device> &device);
// The file of a plugged simulated lock, on which the locks between programs live.
plat_status sim_lock_file(const char *path, std::string &file);
plat_status sim_device_generation(const char *path, uint64_t &generation);
// Leaves `source` empty while simulated locks are off.
plat_status sim_open_change_source(std::unique_ptr<ChangeSource> &source);

// Real locks through hidraw: every path the simulator does not own.
plat_status linux_hid_list_interfaces(const plat_guid &interface_class, InterfaceList &out);
plat_status linux_hid_open_device(const char *path, std::unique_ptr<plat_device> &device);
// Whether the character device `number` is a hidraw node, so that opening a
// path never touches another kind of device.
bool linux_hid_is_node(dev_t number);
plat_status linux_hid_device_generation(const char *path, uint64_t &generation);
// The same for the hidraw node `number`.
plat_status linux_hid_node_generation(dev_t number, uint64_t &generation);

// {4D1E55B2-F16F-11CF-88CB-001111000030}
inline constexpr plat_guid kHidClass{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

bool same_guid(const plat_guid &a, const plat_guid &b);

} // namespace velkor::platform

#endif
