// Finding locks and opening links, against fake interfaces and devices.
#include "base/vk_status.h"
#include "comm/comm_link.h"
#include "fake_hid_lock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace std::string_literals;

// Returns only the interface class GUID of a family and drops the product. A refused family
// records a failed expectation and still returns the zero GUID, so the test goes on rather than
// aborting.
plat_guid familyClass(uint32_t family) {
    plat_guid guid{};
    uint16_t product = 0;
    EXPECT_EQ(link_FamilyParams(family, &guid, &product), VK_SUCCESS);
    return guid;
}

// Each test gets a value-initialized device list on the heap and a fake platform cleared by SetUp.
// Interfaces, attached devices and open failures from one test therefore never carry over into the
// next.
class Links : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }

    std::unique_ptr<PhyDeviceList> list_ = std::make_unique<PhyDeviceList>();
};

// Families 0 and 3 give different class GUIDs and products, and family 4 is refused. The
// enumerator table has exactly two entries, USB first and then HID, and each entry points at its
// enumerate function.
TEST_F(Links, FamiliesSelectClassAndProduct) {
    plat_guid guid{};
    uint16_t product = 0;
    ASSERT_EQ(link_FamilyParams(3, &guid, &product), VK_SUCCESS);
    EXPECT_EQ(product, 0x0071);
    EXPECT_EQ(guid.data1, 0x4EDFE4C9u);
    EXPECT_EQ(guid.data4[7], 0x13);
    ASSERT_EQ(link_FamilyParams(0, &guid, &product), VK_SUCCESS);
    EXPECT_EQ(product, 0x0055);
    EXPECT_EQ(guid.data2, 0x505D);
    // Family 4 is the first value past the accepted families.
    EXPECT_EQ(link_FamilyParams(4, &guid, &product), VK_ERROR_INVALID_PARAMETER);

    size_t count = 0;
    const LinkEnumerator *enumerators = link_Enumerators(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(enumerators[0].type, static_cast<uint32_t>(PHY_TYPE_USB));
    EXPECT_EQ(enumerators[0].enumerate, usb_enum);
    EXPECT_EQ(enumerators[1].type, static_cast<uint32_t>(PHY_TYPE_HID));
    EXPECT_EQ(enumerators[1].enumerate, hid_enum);
}

// hid_enum is given no class here and still lists only HID-class interfaces. It matches the
// product ID in hardware IDs without regard to case and looks at every NUL-separated ID of an
// interface. The VID_0471&PID_485E bridge at REV_0501 is kept for product 0x0071, while the same
// bridge at REV_0502 is not.
TEST_F(Links, HidEnumeratorKeepsLockProductsWhateverTheCase) {
    const plat_guid hid = fake::hidClass();
    fake::addInterface(hid, "hid:capitals", "HID\\VID_1BC0&PID_0071&REV_0100"s);
    fake::addInterface(hid, "hid:other-family", "HID\\VID_1BC0&PID_0055&REV_0100"s);
    // The std::string literal keeps the embedded NUL, so this interface carries two IDs, and only
    // the second, lowercase one matches.
    fake::addInterface(hid, "hid:second-id", "USB\\COMPOSITE\0hid\\vid_1bc0&pid_0071"s);
    fake::addInterface(hid, "hid:bridge", "HID\\VID_0471&PID_485E&REV_0501&MI_00"s);
    fake::addInterface(hid, "hid:bridge-other-rev", "HID\\VID_0471&PID_485E&REV_0502&MI_00"s);
    fake::addInterface(hid, "hid:no-ids");
    // The IDs match, but the interface is of a USB family class rather than the HID class, so it
    // is left out.
    fake::addInterface(familyClass(3), "usb:not-hid", "HID\\VID_1BC0&PID_0071"s);

    uint32_t found = 0;
    ASSERT_EQ(hid_enum(list_.get(), nullptr, 0x0071, &found), VK_SUCCESS);
    // Kept interfaces fill the free slots in the order they were added, and the first free slot
    // after them stays free.
    ASSERT_EQ(found, 3u);
    EXPECT_STREQ(list_->slot[0].path, "hid:capitals");
    EXPECT_STREQ(list_->slot[1].path, "hid:second-id");
    EXPECT_STREQ(list_->slot[2].path, "hid:bridge");
    EXPECT_EQ(list_->slot[3].type, static_cast<uint32_t>(PHY_TYPE_FREE));
    // A filled HID record gets the HID exchange, win_open and CRC polynomial 0x1021. Its context
    // stays null until the link is opened.
    const PhyDevice &kept = list_->slot[0];
    EXPECT_EQ(kept.type, static_cast<uint32_t>(PHY_TYPE_HID));
    EXPECT_EQ(kept.exchange, hid_exchange);
    EXPECT_EQ(kept.open, win_open);
    EXPECT_EQ(kept.crc.polynomial, 0x1021u);
    EXPECT_EQ(kept.context, nullptr);
}

// usb_enum keeps every interface of the class it is given, whatever its IDs, so product 0 is
// passed. Slot 0 is already taken, so the two kept paths land in slots 1 and 2.
TEST_F(Links, UsbEnumeratorTakesEveryInterfaceOfTheClass) {
    fake::addInterface(familyClass(1), "usb:a");
    fake::addInterface(familyClass(2), "usb:other-family");
    // A path of COMM_PATH_SIZE characters leaves no room for the terminator. phy_Init refuses such
    // a path, and the enumerator skips it without counting it or failing.
    fake::addInterface(familyClass(1), std::string(COMM_PATH_SIZE, 'x')); // no record can hold it
    fake::addInterface(familyClass(1), "usb:b");
    list_->slot[0].type = PHY_TYPE_HID; // taken slots stay as they are

    uint32_t found = 0;
    const plat_guid usb = familyClass(1);
    ASSERT_EQ(usb_enum(list_.get(), &usb, 0, &found), VK_SUCCESS);
    ASSERT_EQ(found, 2u);
    EXPECT_EQ(list_->slot[0].type, static_cast<uint32_t>(PHY_TYPE_HID));
    EXPECT_STREQ(list_->slot[1].path, "usb:a");
    EXPECT_STREQ(list_->slot[2].path, "usb:b");
    EXPECT_EQ(list_->slot[1].type, static_cast<uint32_t>(PHY_TYPE_USB));
    EXPECT_EQ(list_->slot[1].exchange, usb_exchange);
}

// With PHY_DEVICE_SLOTS - 2 slots taken, only two of the three interfaces fit. The third makes
// usb_enum return VK_ERROR_TOO_MANY_DEVICE, yet found still reports the two that were stored, and
// "usb:1" ends up in the last slot.
TEST_F(Links, FullListStopsTheEnumerator) {
    const plat_guid usb = familyClass(0);
    for (int i = 0; i < 3; ++i) {
        fake::addInterface(usb, "usb:" + std::to_string(i));
    }
    for (size_t i = 0; i < PHY_DEVICE_SLOTS - 2; ++i) {
        list_->slot[i].type = PHY_TYPE_USB;
    }
    uint32_t found = 0;
    EXPECT_EQ(usb_enum(list_.get(), &usb, 0, &found), VK_ERROR_TOO_MANY_DEVICE);
    EXPECT_EQ(found, 2u);
    EXPECT_STREQ(list_->slot[PHY_DEVICE_SLOTS - 1].path, "usb:1");
}

// phy_Init refuses type 2 and any path that fills COMM_PATH_SIZE without room for its terminator.
// A path one character shorter is accepted.
TEST_F(Links, RecordsAreOnlyMadeForKnownLinks) {
    PhyDevice device{};
    EXPECT_EQ(phy_Init(&device, 2, "p"), VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(phy_Init(&device, PHY_TYPE_USB, std::string(COMM_PATH_SIZE, 'x').c_str()),
              VK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(phy_Init(&device, PHY_TYPE_USB, std::string(COMM_PATH_SIZE - 1, 'x').c_str()), VK_SUCCESS);
}

// Opening a HID link sets a context, asks the lock for two input buffers and creates no named
// mutex. A second open is refused, and close clears the context and may be repeated. An exchange
// on the closed record returns VK_ERROR_INVALID_HANDLE.
TEST_F(Links, OpeningTakesTwoInputBuffersAndNoMachineWideObject) {
    auto lock = std::make_shared<fake::HidLock>();
    fake::attach("fake:hid", lock);
    PhyDevice device{};
    ASSERT_EQ(phy_Init(&device, PHY_TYPE_HID, "fake:hid"), VK_SUCCESS);
    ASSERT_EQ(win_open(&device), VK_SUCCESS);
    EXPECT_NE(device.context, nullptr);
    EXPECT_EQ(lock->input_buffers, 2u);
    EXPECT_TRUE(fake::mutexNames().empty()) << "the device locks own them";
    EXPECT_EQ(win_open(&device), VK_ERROR_INVALID_PARAMETER); // already open

    ASSERT_EQ(win_close(&device), VK_SUCCESS);
    EXPECT_EQ(device.context, nullptr);
    EXPECT_EQ(win_close(&device), VK_SUCCESS);
    uint32_t reply_body = 0;
    uint8_t frame[8] = {6, 0};
    uint8_t reply[COMM_REPLY_FRAME_SIZE];
    EXPECT_EQ(hid_exchange(&device, 6, frame, &reply_body, reply, 0), VK_ERROR_INVALID_HANDLE);
}

// Each platform open failure maps to its own status and leaves the context null. The fake is reset
// on every pass so that only one failure is armed at a time.
TEST_F(Links, OpenFailuresAreTranslatedAndLeaveNothingOpen) {
    struct OpenCase {
        plat_status failure;
        uint32_t status;
    };
    const OpenCase cases[] = {
        {PLAT_ERROR_FILE_NOT_FOUND, VK_ERROR_NO_DEVICE},
        {PLAT_ERROR_ACCESS_DENIED, VK_ERROR_SYSTEM_FILE_INVALID_ACCESS},
        {PLAT_ERROR_NOT_ENOUGH_MEMORY, VK_ERROR_NOT_ENOUGH_MEMORY},
        {PLAT_ERROR_GEN_FAILURE, VK_ERROR_OPEN_ERROR},
    };
    for (const OpenCase &c : cases) {
        fake::reset();
        fake::attach("fake:usb", std::make_shared<fake::Device>());
        fake::failOpen("fake:usb", c.failure);
        PhyDevice device{};
        ASSERT_EQ(phy_Init(&device, PHY_TYPE_USB, "fake:usb"), VK_SUCCESS);
        // The platform code is streamed so that a failing case can be told apart from the others.
        EXPECT_EQ(win_open(&device), c.status) << c.failure;
        EXPECT_EQ(device.context, nullptr);
    }

    // A HID lock that refuses the input-buffer count makes the open fail with
    // VK_ERROR_COMMUNICATION, and that failure also leaves nothing open.
    class NoInputBuffers : public fake::HidLock {
        plat_status setNumInputBuffers(uint32_t) override { return PLAT_ERROR_GEN_FAILURE; }
    };
    fake::attach("fake:hid", std::make_shared<NoInputBuffers>());
    PhyDevice device{};
    ASSERT_EQ(phy_Init(&device, PHY_TYPE_HID, "fake:hid"), VK_SUCCESS);
    EXPECT_EQ(win_open(&device), VK_ERROR_COMMUNICATION);
    EXPECT_EQ(device.context, nullptr);
}

} // namespace
