// Hardware IDs of a hidraw device, written as Windows presents them for a USB
// HID interface, so the HID enumerator matches real locks unchanged.
#ifndef VELKOR_PLATFORM_HID_HARDWARE_IDS_H
#define VELKOR_PLATFORM_HID_HARDWARE_IDS_H

#include <string>

namespace velkor::platform {

// From the udev values of a hidraw device: `hid_id` is the HID device's HID_ID
// property ("bus:vendor:product" in hex, e.g. "0003:00001BC0:00000071"),
// `bcd_device` the USB device's bcdDevice attribute and `interface_number` the
// USB interface's bInterfaceNumber; any of them may be NULL when absent.
//
// Gives the multi-string without its final terminator, most specific first:
// "HID\VID_1BC0&PID_0071&REV_0100&MI_00\0HID\VID_1BC0&PID_0071&REV_0100\0HID\VID_1BC0&PID_0071\0".
// A malformed revision or interface number is left out; a malformed HID_ID, or
// a bus other than USB, gives no IDs at all ("").
std::string hid_hardware_ids(const char *hid_id, const char *bcd_device, const char *interface_number);

} // namespace velkor::platform

#endif
