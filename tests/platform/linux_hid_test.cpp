/*
 * Tests the Linux HID layer of the platform library: turning udev attribute values into
 * "HID\\VID_…&PID_…" hardware ID strings, mapping errno values to plat_status, refusing paths that
 * are not hidraw nodes in plat_device_open, and listing devices through plat_devset. Hardware IDs
 * come back as NUL-separated strings, which split and the discovery test walk one at a time. The
 * discovery tests read the real machine, and the number of devices listed must equal the number of
 * entries under /sys/class/hidraw.
 */
#include "platform/platform.h"

#include "platform/hid_errno.h"
#include "platform/hid_hardware_ids.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velkor::platform::hid_hardware_ids;
using velkor::platform::hid_status_from_errno;

// Walks a NUL-separated list: each string runs to its NUL, and the next starts one byte later. For
// "A\0B\0" of size 4, at takes the values 0, 2 and 4, giving {"A", "B"}. An empty input gives an
// empty vector without calling back().
std::vector<std::string> split(const std::string &multi) {
    std::vector<std::string> ids;
    for (size_t at = 0; at < multi.size(); at += ids.back().size() + 1) {
        // c_str() + at reads up to the next NUL, or to the string's end, since c_str is
        // NUL-terminated.
        ids.emplace_back(multi.c_str() + at);
    }
    return ids;
}

// One call of hid_hardware_ids; a null attribute stands for one udev did not report.
struct IdsCase {
    const char *what;
    const char *hid_id;
    const char *bcd_device;
    const char *interface_number;
    std::vector<std::string> expected;
};

// IDs run from most to least specific: with revision and interface, then revision, then vendor and
// product alone. Hex digits come out upper-case, and revision and interface are zero-padded to
// four and two digits. For "0003:00001BC0:00000071", the vendor is 1BC0 and the product 0071. Of
// the buses tried, only 0003 gives IDs. A malformed HID_ID gives none, while a malformed revision
// or interface only drops the IDs that would carry it.
TEST(HidHardwareIds, FromUdevValues) {
    const IdsCase cases[] = {
        {"a lock's interface",
         "0003:00001BC0:00000071",
         "0100",
         "00",
         {"HID\\VID_1BC0&PID_0071&REV_0100&MI_00", "HID\\VID_1BC0&PID_0071&REV_0100",
          "HID\\VID_1BC0&PID_0071"}},
        {"lower-case input, upper-case IDs",
         "0003:00001bc0:00000055",
         "01a0",
         "0a",
         {"HID\\VID_1BC0&PID_0055&REV_01A0&MI_0A", "HID\\VID_1BC0&PID_0055&REV_01A0",
          "HID\\VID_1BC0&PID_0055"}},
        {"vendor 0471 at revision 0501",
         "0003:00000471:0000485E",
         "0501",
         "00",
         {"HID\\VID_0471&PID_485E&REV_0501&MI_00", "HID\\VID_0471&PID_485E&REV_0501",
          "HID\\VID_0471&PID_485E"}},
        {"short attributes are padded",
         "0003:00001BC0:00000056",
         "1",
         "1",
         {"HID\\VID_1BC0&PID_0056&REV_0001&MI_01", "HID\\VID_1BC0&PID_0056&REV_0001",
          "HID\\VID_1BC0&PID_0056"}},
        {"no revision",
         "0003:00001BC0:00000057",
         nullptr,
         "00",
         {"HID\\VID_1BC0&PID_0057&MI_00", "HID\\VID_1BC0&PID_0057"}},
        {"no interface number",
         "0003:00001BC0:00000057",
         "0100",
         nullptr,
         {"HID\\VID_1BC0&PID_0057&REV_0100", "HID\\VID_1BC0&PID_0057"}},
        {"no USB parents (uhid)", "0003:00001BC0:00000057", nullptr, nullptr, {"HID\\VID_1BC0&PID_0057"}},
        {"malformed attributes are left out",
         "0003:00001BC0:00000057",
         "01x0",
         "100",
         {"HID\\VID_1BC0&PID_0057"}},
        {"empty attributes", "0003:00001BC0:00000057", "", "", {"HID\\VID_1BC0&PID_0057"}},
        {"revision of five digits", "0003:00001BC0:00000057", "10000", nullptr, {"HID\\VID_1BC0&PID_0057"}},
        {"Bluetooth", "0005:00001BC0:00000071", "0100", "00", {}},
        {"I2C", "0018:00001BC0:00000071", nullptr, nullptr, {}},
        {"no HID_ID", nullptr, "0100", "00", {}},
        {"empty HID_ID", "", "0100", "00", {}},
        {"two fields", "0003:00001BC0", "0100", "00", {}},
        {"four fields", "0003:00001BC0:00000071:0", "0100", "00", {}},
        {"empty field", "0003::00000071", "0100", "00", {}},
        {"trailing colon", "0003:00001BC0:00000071:", "0100", "00", {}},
        {"not hexadecimal", "0003:00001BCG:00000071", "0100", "00", {}},
        {"space in a field", "0003: 0001BC0:00000071", "0100", "00", {}},
        {"vendor beyond 16 bits", "0003:00011BC0:00000071", "0100", "00", {}},
        {"product beyond 16 bits", "0003:00001BC0:00010071", "0100", "00", {}},
        {"field of nine digits", "0003:00001BC0:000000071", "0100", "00", {}},
    };
    for (const IdsCase &c : cases) {
        // split makes the returned list a vector so a whole case compares at once; c.what names a
        // failing case.
        EXPECT_EQ(split(hid_hardware_ids(c.hid_id, c.bcd_device, c.interface_number)), c.expected) << c.what;
    }
}

// Each errno is mapped to one status; errors not listed among missing, denied, resource, name,
// handle, disconnect or misuse cases, and even 0, fall to PLAT_ERROR_GEN_FAILURE.
TEST(HidStatusFromErrno, TranslatesWhatDeviceIoMeets) {
    const struct {
        int error;
        plat_status status;
    } cases[] = {
        {ENOENT, PLAT_ERROR_FILE_NOT_FOUND},
        {ENOTDIR, PLAT_ERROR_FILE_NOT_FOUND},
        {EACCES, PLAT_ERROR_ACCESS_DENIED},
        {EPERM, PLAT_ERROR_ACCESS_DENIED},
        {ENOMEM, PLAT_ERROR_NOT_ENOUGH_MEMORY},
        {EMFILE, PLAT_ERROR_NOT_ENOUGH_MEMORY},
        {ENAMETOOLONG, PLAT_ERROR_INVALID_NAME},
        {EBADF, PLAT_ERROR_INVALID_HANDLE},
        // A lock that has gone; the link stops polling only on this one.
        {ENODEV, PLAT_ERROR_DEVICE_NOT_CONNECTED},
        {ENXIO, PLAT_ERROR_DEVICE_NOT_CONNECTED},
        {ESHUTDOWN, PLAT_ERROR_DEVICE_NOT_CONNECTED},
        {EINVAL, PLAT_ERROR_INVALID_PARAMETER},
        {ENOTTY, PLAT_ERROR_INVALID_FUNCTION},
        // Transfer failures a working lock may recover from: the link asks again.
        {EPIPE, PLAT_ERROR_GEN_FAILURE}, // a stalled report: the lock is busy, not gone
        {EIO, PLAT_ERROR_GEN_FAILURE},
        {EPROTO, PLAT_ERROR_GEN_FAILURE},
        {ETIMEDOUT, PLAT_ERROR_GEN_FAILURE},
        {0, PLAT_ERROR_GEN_FAILURE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hid_status_from_errno(c.error), c.status) << std::strerror(c.error);
    }
}

// Paths that are not hidraw nodes never open, whatever they are.
TEST(HidrawOpen, RefusesWhatIsNotAPresentLock) {
    // mkdtemp replaces XXXXXX in place, so the array must be writable; afterwards pattern holds
    // the path of the new directory.
    char pattern[] = "/tmp/velkor-hidraw-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // A regular file named like a hidraw node, which must still be refused.
    std::ofstream(root / "hidraw0") << "not a device";

    // A missing node, a regular file, a path below a file, a directory and /dev/null all give
    // file-not-found; only the 5000-character path, longer than Linux allows, gives an invalid
    // name.
    const struct {
        std::string path;
        plat_status status;
    } cases[] = {
        {"/dev/hidraw-no-such-node", PLAT_ERROR_FILE_NOT_FOUND},
        {(root / "hidraw0").string(), PLAT_ERROR_FILE_NOT_FOUND},
        {(root / "hidraw0" / "below").string(), PLAT_ERROR_FILE_NOT_FOUND},
        {root.string(), PLAT_ERROR_FILE_NOT_FOUND},
        {"/dev/null", PLAT_ERROR_FILE_NOT_FOUND},
        {std::string(5000, 'x'), PLAT_ERROR_INVALID_NAME},
    };
    for (const auto &c : cases) {
        plat_device *device = nullptr;
        // Only the first 80 characters are printed, so the long-path case keeps its message short.
        EXPECT_EQ(plat_device_open(c.path.c_str(), &device), c.status) << c.path.substr(0, 80);
        // Closed whatever the status; device starts out null in each case.
        plat_device_close(device);
    }
    // remove_all deletes the regular file along with the temporary directory.
    fs::remove_all(root);
}

// The USB link has no Linux driver: its classes list simulated locks only.
TEST(LinuxHidDiscovery, UsbClassesHaveNoRealInterfaces) {
    // The GUID of one USB lock class; its set opens but has no entries.
    const plat_guid family_zero{0xE9A0D462, 0x505D, 0x430D, {0xA5, 0x50, 0x46, 0x54, 0x07, 0x87, 0xCE, 0x92}};
    plat_devset *set = nullptr;
    ASSERT_EQ(plat_devset_open(&family_zero, &set), PLAT_OK);
    size_t needed = 0;
    // Index 0 with no buffer: PLAT_ERROR_NO_MORE_ITEMS means the set is empty, not that the buffer
    // is too small.
    EXPECT_EQ(plat_devset_interface_path(set, 0, nullptr, 0, &needed), PLAT_ERROR_NO_MORE_ITEMS);
    plat_devset_close(set);
}

// Every hidraw device of this machine is listed by its node, with hardware IDs
// in the form the HID enumerator reads, or none.
TEST(LinuxHidDiscovery, ListsHidrawNodesWithTheirIds) {
    plat_guid hid;
    // plat_hid_class fills in the GUID of the HID class.
    plat_hid_class(&hid);
    plat_devset *set = nullptr;
    ASSERT_EQ(plat_devset_open(&hid, &set), PLAT_OK);
    char path[4096];
    char ids[4096];
    uint32_t index = 0;
    // Indexes count up from 0 until the path call fails; after the loop, index is the number of
    // devices listed.
    for (; plat_devset_interface_path(set, index, path, sizeof path, nullptr) == PLAT_OK; ++index) {
        EXPECT_EQ(std::strncmp(path, "/dev/", 5), 0) << path;
        // An empty ID list passes, since the inner loop stops at once at the terminating empty
        // string.
        ASSERT_EQ(plat_devset_hardware_ids(set, index, ids, sizeof ids, nullptr), PLAT_OK);
        // Walks the NUL-separated list up to its empty string, checking each ID's prefix.
        for (const char *id = ids; *id; id += std::strlen(id) + 1) {
            EXPECT_EQ(std::strncmp(id, "HID\\VID_", 8), 0) << id;
        }
    }
    plat_devset_close(set);

    // If /sys/class/hidraw is missing, the error_code form of the iterator gives the end iterator
    // instead of throwing, so zero devices are expected.
    std::error_code missing;
    const auto nodes = std::distance(fs::directory_iterator("/sys/class/hidraw", missing), {});
    // The counts must match exactly: one listing for each node under /sys/class/hidraw.
    EXPECT_EQ(index, static_cast<uint32_t>(nodes));
}

} // namespace
