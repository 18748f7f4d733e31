/*
 * Tests the platform layer's device listing and device I/O against simulated locks. Each test
 * makes a fresh temporary directory, registers it with plat_use_simulated_locks, and adds three
 * locks with different families and links. TearDown closes device_, turns simulation off and
 * deletes the directory, in that order. list() drives the two-call protocol (ask the size, then
 * fetch) for interface paths and hardware IDs, and returns only "sim:" entries. The tests check
 * which class lists which lock, that an open set is a snapshot, plug generations, buffer bounds,
 * argument checks, and the answers after a lock is unplugged.
 */
#include "base/little_endian.h"
#include "platform/platform.h"

#include "sim/sim_admin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A class written as the drivers' documents write it: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
plat_guid guid(const char *text) {
    // The eleven fields are Data1, Data2, Data3 and the eight bytes of data4, scanned as unsigned
    // int because %x needs that type. They start at zero, so a failed scan leaves zeros rather
    // than garbage. EXPECT is used because ASSERT cannot return from a function that returns a
    // value.
    unsigned int parts[11] = {};
    EXPECT_EQ(std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &parts[0], &parts[1], &parts[2],
                          &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8], &parts[9],
                          &parts[10]),
              11);
    // data4 starts empty and is filled byte by byte below. Each cast keeps the low bits of a
    // scanned field.
    plat_guid out{parts[0], static_cast<uint16_t>(parts[1]), static_cast<uint16_t>(parts[2]), {}};
    for (int i = 0; i < 8; ++i) {
        out.data4[i] = static_cast<uint8_t>(parts[3 + i]);
    }
    return out;
}

// The tests expect a lock of family N that has a USB link to be listed under entry N.
const char *const kFamilyClasses[] = {
    "{E9A0D462-505D-430D-A550-46540787CE92}",
    "{9AEE21CC-4E84-4A1B-8E85-EE9624A98363}",
    "{521CBF55-39B8-4726-B271-2DE947DE743D}",
    "{4EDFE4C9-3D6E-487A-BBA8-51C669395D13}",
};
const char *const kHidClass = "{4D1E55B2-F16F-11CF-88CB-001111000030}";

// path has its terminating NUL removed. hardware_ids holds the strings split out of the
// NUL-separated list.
struct Listed {
    std::string path;
    std::vector<std::string> hardware_ids;
};

// Every simulated interface of the class, read the way the link code reads
// them: ask the size, then fetch. Real HID devices of the machine the tests
// run on are passed over; the hidraw backend has tests of its own.
std::vector<Listed> list(const plat_guid &interface_class) {
    std::vector<Listed> found;
    plat_devset *set = nullptr;
    EXPECT_EQ(plat_devset_open(&interface_class, &set), PLAT_OK);
    // The only way out of the loop is PLAT_ERROR_NO_MORE_ITEMS.
    for (uint32_t index = 0;; ++index) {
        size_t needed = 0;
        const plat_status asked = plat_devset_interface_path(set, index, nullptr, 0, &needed);
        if (asked == PLAT_ERROR_NO_MORE_ITEMS) {
            break;
        }
        // A size query with no buffer must fail this way and store the full size in needed,
        // terminator included.
        EXPECT_EQ(asked, PLAT_ERROR_INSUFFICIENT_BUFFER);
        // The '?' fill means a reply without a final NUL fails the next check.
        std::string path(needed, '?');
        EXPECT_EQ(plat_devset_interface_path(set, index, path.data(), path.size(), &needed), PLAT_OK);
        EXPECT_EQ(path.back(), '\0');
        // The terminator is dropped so the path compares as a plain string.
        path.pop_back();

        // Hardware IDs come as NUL-terminated strings followed by an empty one, and needed counts
        // both final NULs.
        EXPECT_EQ(plat_devset_hardware_ids(set, index, nullptr, 0, &needed), PLAT_ERROR_INSUFFICIENT_BUFFER);
        std::string ids(needed, '?');
        EXPECT_EQ(plat_devset_hardware_ids(set, index, ids.data(), ids.size(), &needed), PLAT_OK);
        Listed listed{path, {}};
        // Each step moves past a string's terminator. The walk stops at the empty string, so an
        // empty list gives no IDs.
        for (const char *id = ids.c_str(); *id; id += std::strlen(id) + 1) {
            listed.hardware_ids.emplace_back(id);
        }
        // rfind at position 0 is a prefix test. Other entries are still queried through the whole
        // protocol but are not returned.
        if (path.rfind("sim:", 0) == 0) {
            found.push_back(listed);
        }
    }
    plat_devset_close(set);
    return found;
}

class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the X's in place, so pattern holds the created directory name
        // afterwards.
        char pattern[] = "/tmp/velkor-devices-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(plat_use_simulated_locks(root_.c_str()), PLAT_OK);
        // famzero has both links, famone is USB only and famthree is HID only. So two locks show
        // up under the HID class and one under each of families 0 and 1.
        add_lock("famzero", 0, vksim::kLinkBoth);
        add_lock("famone", 1, vksim::kLinkUsb);
        add_lock("famthree", 3, vksim::kLinkHid);
    }
    void TearDown() override {
        // The device is closed before simulation is switched off and its directory is deleted. The
        // environment variables that one test sets are cleared here as well.
        plat_device_close(device_);
        plat_use_simulated_locks(nullptr);
        ::unsetenv("VELKOR_SIM_DIR");
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }

    void add_lock(const std::string &name, uint8_t family, uint8_t links) {
        vksim::NewLock lock;
        lock.name = name;
        lock.pid = 0x12345678;
        lock.family = family;
        lock.links = links;
        // The simulator helpers return an error text, which is empty on success.
        ASSERT_EQ(vksim::new_lock(vksim::SimDir(root_), lock), "");
    }
    void unplug(const std::string &name) { ASSERT_EQ(vksim::unplug_lock(vksim::SimDir(root_), name), ""); }

    // The path of the one interface the class lists.
    std::string only_path(const char *interface_class) {
        // Gives an empty string when nothing is listed, and the first path when more than one is
        // listed.
        const std::vector<Listed> found = list(guid(interface_class));
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? std::string() : found[0].path;
    }

    fs::path root_;
    plat_device *device_ = nullptr;
};

// True for a simulated path that contains the lock's name anywhere.
bool names(const Listed &listed, const char *lock) {
    return listed.path.rfind("sim:", 0) == 0 && listed.path.find(lock) != std::string::npos;
}

TEST_F(Devices, EachFamilyClassListsItsUsbLocks) {
    const std::vector<Listed> family0 = list(guid(kFamilyClasses[0]));
    ASSERT_EQ(family0.size(), 1u);
    EXPECT_TRUE(names(family0[0], "famzero")) << family0[0].path;
    // famzero's USB interface has no hardware IDs, so its list is just the ending empty string.
    EXPECT_TRUE(family0[0].hardware_ids.empty());

    const std::vector<Listed> family1 = list(guid(kFamilyClasses[1]));
    ASSERT_EQ(family1.size(), 1u);
    EXPECT_TRUE(names(family1[0], "famone")) << family1[0].path;

    EXPECT_TRUE(list(guid(kFamilyClasses[2])).empty());
    // Family 2 has no lock, and famthree is missing from family 3 because it has no USB link.
    EXPECT_TRUE(list(guid(kFamilyClasses[3])).empty()) << "famthree has no USB link";
}

TEST_F(Devices, HidClassListsHidLocksWithTheirHardwareIds) {
    plat_guid hid{};
    plat_hid_class(&hid);
    const plat_guid expected = guid(kHidClass);
    EXPECT_EQ(std::memcmp(&hid, &expected, sizeof hid), 0);

    const std::vector<Listed> found = list(hid);
    ASSERT_EQ(found.size(), 2u);
    // The listing order is not fixed, so either entry may be famthree.
    EXPECT_TRUE(names(found[0], "famthree") || names(found[1], "famthree"));
    for (const Listed &listed : found) {
        SCOPED_TRACE(listed.path);
        ASSERT_EQ(listed.hardware_ids.size(), 1u);
        // The product part depends on the lock. The check is a substring match, so an ID may carry
        // more text after it.
        const char *product = names(listed, "famzero") ? "PID_0055" : "PID_0071";
        EXPECT_NE(listed.hardware_ids[0].find(std::string("HID\\VID_1BC0&") + product), std::string::npos)
            << listed.hardware_ids[0];
    }
}

TEST_F(Devices, UnknownClassListsNothing) {
    // A class that matches none of the known ones.
    EXPECT_TRUE(list(guid("{00000000-0000-0000-0000-000000000001}")).empty());
}

TEST_F(Devices, SetIsFixedWhenOpened) {
    const plat_guid family0 = guid(kFamilyClasses[0]);
    plat_devset *set = nullptr;
    ASSERT_EQ(plat_devset_open(&family0, &set), PLAT_OK);
    // Unplugging after the open does not change the set: index 0 still answers, and index 1 is
    // still past the end.
    unplug("famzero");
    size_t needed = 0;
    EXPECT_EQ(plat_devset_interface_path(set, 0, nullptr, 0, &needed), PLAT_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(plat_devset_interface_path(set, 1, nullptr, 0, &needed), PLAT_ERROR_NO_MORE_ITEMS);
    plat_devset_close(set);
    // A set opened after the unplug is empty.
    EXPECT_TRUE(list(family0).empty());
}

// The set carries each device's plug generation as it was listed, so that
// nobody needs to look at every device again; a replug gives another one.
TEST_F(Devices, SetCarriesThePlugGenerationsOfItsDevices) {
    const plat_guid hid = guid(kHidClass);
    // Opens a fresh set on each call and returns famthree's generation. The result stays 0 if
    // famthree is not listed. It also checks the errors for an index past the end, a null output
    // and a null set.
    const auto listedGeneration = [&] {
        plat_devset *set = nullptr;
        EXPECT_EQ(plat_devset_open(&hid, &set), PLAT_OK);
        uint64_t listed = 0;
        for (uint32_t index = 0;; ++index) {
            char path[260];
            // A null needed is passed here because the 260-byte buffer is taken to be large
            // enough. Any failure ends the loop.
            if (plat_devset_interface_path(set, index, path, sizeof path, nullptr) != PLAT_OK) {
                break;
            }
            if (std::strcmp(path, "sim:hid:famthree") == 0) {
                EXPECT_EQ(plat_devset_generation(set, index, &listed), PLAT_OK);
            }
        }
        EXPECT_EQ(plat_devset_generation(set, 1000, &listed), PLAT_ERROR_NO_MORE_ITEMS);
        EXPECT_EQ(plat_devset_generation(set, 0, nullptr), PLAT_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(plat_devset_generation(nullptr, 0, &listed), PLAT_ERROR_INVALID_HANDLE);
        plat_devset_close(set);
        return listed;
    };
    const uint64_t before = listedGeneration();
    uint64_t now = 0;
    // The generation asked for by path matches the one the set recorded.
    ASSERT_EQ(plat_device_generation("sim:hid:famthree", &now), PLAT_OK);
    EXPECT_EQ(before, now);
    plat_device *opened = nullptr;
    ASSERT_EQ(plat_device_open("sim:hid:famthree", &opened), PLAT_OK);
    uint64_t at_open = 0;
    ASSERT_EQ(plat_device_plug_generation(opened, &at_open), PLAT_OK);
    EXPECT_EQ(at_open, before);
    unplug("famthree");
    // An unplug followed by a plug must produce a different generation, but the handle opened
    // before them keeps the old one.
    ASSERT_EQ(vksim::plug_lock(vksim::SimDir(root_), "famthree"), "");
    const uint64_t after = listedGeneration();
    ASSERT_EQ(plat_device_generation("sim:hid:famthree", &now), PLAT_OK);
    EXPECT_EQ(after, now);
    EXPECT_NE(after, before);
    ASSERT_EQ(plat_device_plug_generation(opened, &at_open), PLAT_OK);
    EXPECT_EQ(at_open, before) << "an open device keeps the generation it was opened at";
    EXPECT_EQ(plat_device_plug_generation(opened, nullptr), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_device_plug_generation(nullptr, &at_open), PLAT_ERROR_INVALID_HANDLE);
    plat_device_close(opened);
}

TEST_F(Devices, CopiesKeepToTheCallersBuffer) {
    const plat_guid hid = guid(kHidClass);
    plat_devset *set = nullptr;
    ASSERT_EQ(plat_devset_open(&hid, &set), PLAT_OK);
    size_t needed = 0;
    ASSERT_EQ(plat_devset_interface_path(set, 0, nullptr, 0, &needed), PLAT_ERROR_INSUFFICIENT_BUFFER);
    // Four '#' bytes past needed act as sentinels that detect writes beyond the given size.
    std::vector<char> buffer(needed + 4, '#');

    size_t reported = 0;
    // A buffer one byte short is refused, needed is still reported, and nothing is written.
    EXPECT_EQ(plat_devset_interface_path(set, 0, buffer.data(), needed - 1, &reported),
              PLAT_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(reported, needed);
    EXPECT_EQ(buffer[0], '#') << "nothing written into a buffer that is too small";
    // With exactly needed bytes, the terminator is the last byte and the sentinel after it is
    // untouched.
    EXPECT_EQ(plat_devset_interface_path(set, 0, buffer.data(), needed, nullptr), PLAT_OK);
    EXPECT_EQ(buffer[needed - 1], '\0');
    EXPECT_EQ(buffer[needed], '#');

    EXPECT_EQ(plat_devset_hardware_ids(set, 0, nullptr, 0, &needed), PLAT_ERROR_INSUFFICIENT_BUFFER);
    buffer.assign(needed + 4, '#');
    EXPECT_EQ(plat_devset_hardware_ids(set, 0, buffer.data(), needed, nullptr), PLAT_OK);
    // Example: IDs "A" and "B" take five bytes, "A\0B\0\0", so bytes needed-2 and needed-1 are
    // both NUL.
    EXPECT_EQ(buffer[needed - 2], '\0') << "last string's terminator";
    EXPECT_EQ(buffer[needed - 1], '\0') << "the empty string that ends the list";
    EXPECT_EQ(buffer[needed], '#');

    // Index 2 lies past the two simulated HID interfaces.
    EXPECT_EQ(plat_devset_hardware_ids(set, 2, buffer.data(), buffer.size(), &needed),
              PLAT_ERROR_NO_MORE_ITEMS);
    plat_devset_close(set);
}

// Neither the variable the programs read nor a full default directory turns
// simulated locks on: only a call does.
TEST_F(Devices, WithoutTheSimulatorNothingIsListed) {
    // The path is taken while simulation is on, so the open at the end shows it is no longer
    // reachable.
    const std::string path = only_path(kFamilyClasses[0]);
    // An empty directory is rejected, while nullptr turns simulation off.
    EXPECT_EQ(plat_use_simulated_locks(""), PLAT_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(plat_use_simulated_locks(nullptr), PLAT_OK);
    ::setenv("VELKOR_SIM_DIR", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    fs::create_directories(root_ / "data" / "velkor");
    // The default data directory is set up to point back at the simulator directory, yet nothing
    // must be listed.
    fs::create_directory_symlink(root_, root_ / "data" / "velkor" / "sim");
    for (const char *interface_class : {kFamilyClasses[0], kFamilyClasses[1], kHidClass}) {
        EXPECT_TRUE(list(guid(interface_class)).empty()) << interface_class;
    }
    EXPECT_EQ(plat_device_open(path.c_str(), &device_), PLAT_ERROR_FILE_NOT_FOUND);
}

TEST_F(Devices, OpenFindsOnlyPresentDevices) {
    const std::string usb = only_path(kFamilyClasses[1]);
    EXPECT_EQ(plat_device_open(usb.c_str(), &device_), PLAT_OK);
    EXPECT_NE(device_, nullptr);
    plat_device_close(device_);
    // device_ is reset to nullptr so TearDown does not close it a second time.
    device_ = nullptr;

    unplug("famone");
    plat_device *device = nullptr;
    // After the unplug, the same path, an unknown sim lock, a missing /dev path and an empty path
    // all fail alike, and the output stays null.
    for (const char *path : {usb.c_str(), "sim:usb:nosuchlock", "/dev/hidraw-none", ""}) {
        EXPECT_EQ(plat_device_open(path, &device), PLAT_ERROR_FILE_NOT_FOUND) << path;
        EXPECT_EQ(device, nullptr);
    }
    EXPECT_EQ(plat_device_open(nullptr, &device), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_device_open(usb.c_str(), nullptr), PLAT_ERROR_INVALID_PARAMETER);
}

TEST_F(Devices, IoctlCarriesAWholeFrameEachWay) {
    ASSERT_EQ(plat_device_open(only_path(kFamilyClasses[1]).c_str(), &device_), PLAT_OK);
    // An empty request frame: the lock answers it with a frame of its own.
    const uint8_t request[2] = {0, 0};
    uint8_t reply[2084];
    // length starts at a value that is neither a valid reply length nor 0. This shows it is
    // overwritten, and the failed call below must set it to 0.
    uint32_t length = 0xFFFF;
    ASSERT_EQ(plat_device_ioctl(device_, PLAT_IOCTL_LOCK_EXCHANGE, request, sizeof request, reply,
                                sizeof reply, &length),
              PLAT_OK);
    ASSERT_GE(length, 2u);
    // The reply's first little-endian word plus its own two bytes equals the total length.
    EXPECT_EQ(base::loadLe16(reply) + 2u, length) << "a whole frame, header word first";

    EXPECT_EQ(
        plat_device_ioctl(device_, PLAT_IOCTL_LOCK_EXCHANGE, request, sizeof request, reply, 1, &length),
        PLAT_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 0u);
}

TEST_F(Devices, ArgumentsAreCheckedBeforeAnythingIsSent) {
    ASSERT_EQ(plat_device_open(only_path(kFamilyClasses[0]).c_str(), &device_), PLAT_OK);
    uint8_t frame[16] = {};
    uint32_t length = 0;
    // Each row breaks one thing. Two codes other than PLAT_IOCTL_LOCK_EXCHANGE are refused as
    // unknown functions, and a null input, output or length is refused as a bad parameter.
    const struct {
        uint32_t code;
        const void *input;
        uint32_t input_length;
        void *output;
        uint32_t capacity;
        uint32_t *length;
        plat_status expected;
    } ioctls[] = {
        {0x00220064, frame, 2, frame, 16, &length, PLAT_ERROR_INVALID_FUNCTION},
        {0, frame, 2, frame, 16, &length, PLAT_ERROR_INVALID_FUNCTION},
        {PLAT_IOCTL_LOCK_EXCHANGE, nullptr, 2, frame, 16, &length, PLAT_ERROR_INVALID_PARAMETER},
        {PLAT_IOCTL_LOCK_EXCHANGE, frame, 2, nullptr, 16, &length, PLAT_ERROR_INVALID_PARAMETER},
        {PLAT_IOCTL_LOCK_EXCHANGE, frame, 2, frame, 16, nullptr, PLAT_ERROR_INVALID_PARAMETER},
    };
    for (const auto &call : ioctls) {
        EXPECT_EQ(plat_device_ioctl(device_, call.code, call.input, call.input_length, call.output,
                                    call.capacity, call.length),
                  call.expected)
            << std::hex << call.code;
    }
    EXPECT_EQ(plat_device_ioctl(nullptr, PLAT_IOCTL_LOCK_EXCHANGE, frame, 2, frame, 16, &length),
              PLAT_ERROR_INVALID_HANDLE);

    // The array is one byte larger so that the oversized length still stays inside it. The first
    // byte is the report ID.
    uint8_t report[PLAT_HID_REPORT_SIZE + 1] = {1};
    const struct {
        uint8_t id;
        uint32_t length;
    } bad_reports[] = {{1, PLAT_HID_REPORT_SIZE - 1},
                       {1, PLAT_HID_REPORT_SIZE + 1},
                       {0, PLAT_HID_REPORT_SIZE},
                       {3, PLAT_HID_REPORT_SIZE}};
    for (const auto &bad : bad_reports) {
        report[0] = bad.id;
        EXPECT_EQ(plat_hid_set_feature(device_, report, bad.length), PLAT_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(plat_hid_get_feature(device_, report, bad.length), PLAT_ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(plat_hid_set_feature(device_, nullptr, PLAT_HID_REPORT_SIZE), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_hid_set_feature(nullptr, report, PLAT_HID_REPORT_SIZE), PLAT_ERROR_INVALID_HANDLE);

    // Buffer counts 1 and 513 are refused and 2 is accepted.
    EXPECT_EQ(plat_hid_set_num_input_buffers(device_, 1), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_hid_set_num_input_buffers(device_, 513), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_hid_set_num_input_buffers(device_, 2), PLAT_OK);
}

TEST_F(Devices, UnpluggedLockAnswersNotConnected) {
    plat_device *hid = nullptr;
    // Either HID interface will do, because both locks that have one are unplugged below.
    ASSERT_EQ(plat_device_open(list(guid(kHidClass))[0].path.c_str(), &hid), PLAT_OK);
    ASSERT_EQ(plat_device_open(only_path(kFamilyClasses[0]).c_str(), &device_), PLAT_OK);
    unplug("famzero");
    unplug("famthree");

    uint8_t report[PLAT_HID_REPORT_SIZE] = {1};
    // Handles opened before the unplug stay valid, but every exchange on them answers not
    // connected. hid is closed here, and device_ is closed by TearDown.
    EXPECT_EQ(plat_hid_set_feature(hid, report, sizeof report), PLAT_ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(plat_hid_get_feature(hid, report, sizeof report), PLAT_ERROR_DEVICE_NOT_CONNECTED);
    const uint8_t request[2] = {0, 0};
    uint8_t reply[64];
    uint32_t length = 0;
    EXPECT_EQ(plat_device_ioctl(device_, PLAT_IOCTL_LOCK_EXCHANGE, request, sizeof request, reply,
                                sizeof reply, &length),
              PLAT_ERROR_DEVICE_NOT_CONNECTED);
    plat_device_close(hid);
}

} // namespace
