/*
 * Turns udev's HID_ID, bcdDevice and bInterfaceNumber text into a Windows-style hardware-ID
 * multi-string. parse_usb_hid_id splits HID_ID with next_field and reads each part with parse_hex;
 * it accepts exactly three fields of up to eight hex digits, on the USB bus, with 16-bit vendor
 * and product. The revision (up to four digits) and interface (up to two) are optional, and each
 * ID is appended with its own NUL, most specific first.
 */
#include "hid_hardware_ids.h"

#include "base/hex_digit.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace velkor::platform {
namespace {

constexpr uint32_t kBusUsb = 0x0003;
// HID_ID is "%04X:%08X:%08X"; no field is wider than that.
constexpr size_t kHidIdFieldDigits = 8;
constexpr size_t kRevisionDigits = 4;
constexpr size_t kInterfaceDigits = 2;

// The value of 1 to `max_digits` hexadecimal digits and nothing else.
std::optional<uint32_t> parse_hex(std::string_view text, size_t max_digits) {
    // The digit cap keeps the shift inside 32 bits: eight digits fill it exactly.
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (const char c : text) {
        const int digit = base::hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

std::optional<uint32_t> parse_attribute(const char *text, size_t max_digits) {
    return text ? parse_hex(text, max_digits) : std::nullopt;
}

// Takes the next ':'-separated field off `rest`.
std::string_view next_field(std::string_view &rest) {
    const size_t colon = rest.find(':');
    const std::string_view field = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    return field;
}

struct UsbIds {
    uint16_t vendor;
    uint16_t product;
};

std::optional<UsbIds> parse_usb_hid_id(const char *hid_id) {
    if (!hid_id) {
        return std::nullopt;
    }
    std::string_view rest = hid_id;
    const std::optional<uint32_t> bus = parse_hex(next_field(rest), kHidIdFieldDigits);
    const std::optional<uint32_t> vendor = parse_hex(next_field(rest), kHidIdFieldDigits);
    // This is checked before the product field is taken: in "0003:1:2:3", a colon is still left in
    // `rest` at this point, so the four-field string is rejected.
    const bool last_field = rest.find(':') == std::string_view::npos;
    const std::optional<uint32_t> product = parse_hex(next_field(rest), kHidIdFieldDigits);
    if (!bus || !vendor || !product || !last_field || *bus != kBusUsb || *vendor > 0xFFFF ||
        *product > 0xFFFF) {
        return std::nullopt;
    }
    return UsbIds{static_cast<uint16_t>(*vendor), static_cast<uint16_t>(*product)};
}

std::string upper_hex(uint32_t value, int digits) {
    // Nine bytes hold eight digits and the NUL. Callers pass widths of 4 or 2, and their parsed
    // values never need more digits than that.
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

} // namespace

std::string hid_hardware_ids(const char *hid_id, const char *bcd_device, const char *interface_number) {
    const std::optional<UsbIds> ids = parse_usb_hid_id(hid_id);
    if (!ids) {
        return {};
    }
    const std::optional<uint32_t> revision = parse_attribute(bcd_device, kRevisionDigits);
    const std::optional<uint32_t> interface = parse_attribute(interface_number, kInterfaceDigits);

    const std::string base = "HID\\VID_" + upper_hex(ids->vendor, 4) + "&PID_" + upper_hex(ids->product, 4);
    const std::string with_revision = revision ? base + "&REV_" + upper_hex(*revision, 4) : base;
    std::string list;
    const auto add = [&list](const std::string &id) {
        list += id;
        list.push_back('\0');
    };
    // With the interface "01" but no revision, this adds "HID\VID_1BC0&PID_0071&MI_01", skips the
    // revision ID, and then adds the base ID.
    if (interface) {
        add(with_revision + "&MI_" + upper_hex(*interface, 2));
    }
    if (revision) {
        add(with_revision);
    }
    add(base);
    return list;
}

} // namespace velkor::platform
