// The transports against a simulated lock, reached through the real platform.
#include "base/vk_status.h"
#include "comm/comm_link.h"
#include "sim_lock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using simtest::Device;
using simtest::infoRequest;
using simtest::kPid;
using Reply = std::array<uint8_t, COMM_REPLY_FRAME_SIZE>;

// Reads a little-endian 16-bit value from reply header bytes.
uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each test owns a fresh simulated lock and a zeroed reply buffer. requests() reads the lock's
// request counter, which tests compare before and after an exchange.
class SimTransport : public ::testing::Test {
protected:
    uint64_t requests() const { return lock_.state().counters.requests; }

    simtest::SimLock lock_;
    Reply reply_{};
};

// usb_enum fills slot 0. hid_enum, called on the same list, fills the next free slot, and found
// counts only its own addition, so it is 1 both times. Asking the HID link for product 0x0055
// finds nothing.
TEST_F(SimTransport, LockIsFoundOnBothLinks) {
    plat_guid usb_class{};
    uint16_t product = 0;
    ASSERT_EQ(link_FamilyParams(3, &usb_class, &product), VK_SUCCESS);
    auto list = std::make_unique<PhyDeviceList>();
    uint32_t found = 0;
    ASSERT_EQ(usb_enum(list.get(), &usb_class, product, &found), VK_SUCCESS);
    ASSERT_EQ(found, 1u);
    ASSERT_EQ(hid_enum(list.get(), &usb_class, product, &found), VK_SUCCESS);
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(list->slot[0].path, lock_.usbPath());
    EXPECT_EQ(list->slot[0].type, static_cast<uint32_t>(PHY_TYPE_USB));
    EXPECT_EQ(list->slot[1].path, lock_.hidPath());
    EXPECT_EQ(list->slot[1].type, static_cast<uint32_t>(PHY_TYPE_HID));

    ASSERT_EQ(hid_enum(list.get(), &usb_class, 0x0055, &found), VK_SUCCESS);
    EXPECT_EQ(found, 0u); // another family's product
}

// On each link, a plain reply starts with the word 28 followed by two zero bytes at offset 4. An
// encrypted request gets the same reply with 0x8000 set in the first word. Both replies carry the
// lock's PID.
TEST_F(SimTransport, InformationTravelsBothLinksPlainAndEncrypted) {
    for (const std::string &path : {lock_.hidPath(), lock_.usbPath()}) {
        Device device(path);
        ASSERT_TRUE(device.ready()) << path;
        ASSERT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_SUCCESS) << path;
        EXPECT_EQ(le16(reply_.data()), 28) << path;
        EXPECT_EQ(le16(reply_.data() + 4), 0) << path;
        EXPECT_EQ(simtest::replyPid(reply_), kPid) << path;

        // The lock reads the encrypted request and answers under the same key;
        // the reply comes back decrypted and unpadded.
        ASSERT_EQ(device.transmit(infoRequest(65, true).data(), reply_), VK_SUCCESS) << path;
        EXPECT_EQ(le16(reply_.data()), 0x8000 | 28) << path;
        EXPECT_EQ(le16(reply_.data() + 4), 0) << path;
        EXPECT_EQ(simtest::replyPid(reply_), kPid) << path;
    }
    EXPECT_EQ(lock_.state().counters.interleaved, 0u);
}

// After the first exchange, the HID record holds the CRC set the lock announced, polynomial 0x1021
// with reflect_input 0. A second exchange under that set still succeeds.
TEST_F(SimTransport, HidLinkSwitchesToTheAnnouncedCrc) {
    Device device(lock_.hidPath());
    ASSERT_TRUE(device.ready());
    ASSERT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_SUCCESS);
    const CrcParams &crc = device.comm().phy.crc;
    EXPECT_EQ(crc.polynomial, 0x1021u);
    EXPECT_EQ(crc.reflect_input, 0u); // the simulator announces a set other than the default
    ASSERT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_SUCCESS);
    EXPECT_EQ(simtest::replyPid(reply_), kPid);
}

// Three resend answers cost three extra sends, so four requests reach the lock. With 100 answers
// queued, the exchange gives up after 32 sends with VK_ERROR_TIMEOUT, and the lock's counter drops
// by exactly 32.
TEST_F(SimTransport, RequestIsSentAgainWhileTheLockAsksForIt) {
    Device device(lock_.hidPath());
    ASSERT_TRUE(device.ready());
    lock_.edit([](vksim::LockState &state) {
        state.faults.status_word = COMM_STATUS_RESEND;
        state.faults.status_count = 3;
    });
    const uint64_t before = requests();
    ASSERT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_SUCCESS);
    EXPECT_EQ(simtest::replyPid(reply_), kPid);
    EXPECT_EQ(requests() - before, 4u);

    lock_.edit([](vksim::LockState &state) { state.faults.status_count = 100; });
    EXPECT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_ERROR_TIMEOUT);
    EXPECT_EQ(requests() - before, 4u + 32u);
    EXPECT_EQ(lock_.state().faults.status_count, 100u - 32u);
}

// The first exchange settles the CRC before corruption is injected. Two corrupt replies are
// recovered from. With 100 queued, the exchange fails with VK_ERROR_COMMUNICATION once 16 of them
// have been used.
TEST_F(SimTransport, CorruptRepliesAreAskedForAgainAWhile) {
    Device device(lock_.hidPath());
    ASSERT_TRUE(device.ready());
    ASSERT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_SUCCESS); // negotiated
    lock_.edit([](vksim::LockState &state) { state.faults.corrupt = 2; });
    ASSERT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_SUCCESS);
    EXPECT_EQ(simtest::replyPid(reply_), kPid);

    lock_.edit([](vksim::LockState &state) { state.faults.corrupt = 100; });
    EXPECT_EQ(device.transmit(infoRequest(65).data(), reply_), VK_ERROR_COMMUNICATION);
    EXPECT_EQ(lock_.state().faults.corrupt, 100u - 16u);
}

// A fresh lock is built for each link, because the vanish fault stays set. Both the first exchange
// and the next fail with VK_ERROR_COMMUNICATION rather than hanging.
TEST(SimTransportVanish, LockThatLeavesMidFrameEndsTheExchange) {
    for (bool hid : {true, false}) {
        simtest::SimLock lock;
        Device device(hid ? lock.hidPath() : lock.usbPath());
        ASSERT_TRUE(device.ready());
        lock.edit([](vksim::LockState &state) { state.faults.vanish = true; });
        Reply reply{};
        EXPECT_EQ(device.transmit(infoRequest(65).data(), reply), VK_ERROR_COMMUNICATION) << hid;
        EXPECT_EQ(device.transmit(infoRequest(65).data(), reply), VK_ERROR_COMMUNICATION) << hid;
    }
}

// A dropped reply ends a USB exchange with VK_ERROR_COMMUNICATION at once. The drop is armed again
// for the HID device, which polls and then returns VK_ERROR_TIMEOUT, and its next exchange
// succeeds.
TEST_F(SimTransport, DroppedReplyEndsTheExchangeAndTheLockStaysUsable) {
    lock_.edit([](vksim::LockState &state) { state.faults.drop = 1; });
    Device usb(lock_.usbPath());
    ASSERT_TRUE(usb.ready());
    EXPECT_EQ(usb.transmit(infoRequest(65).data(), reply_), VK_ERROR_COMMUNICATION);

    lock_.edit([](vksim::LockState &state) { state.faults.drop = 1; });
    Device hid(lock_.hidPath());
    ASSERT_TRUE(hid.ready());
    EXPECT_EQ(hid.transmit(infoRequest(65).data(), reply_), VK_ERROR_TIMEOUT); // after polling a while
    ASSERT_EQ(hid.transmit(infoRequest(65).data(), reply_), VK_SUCCESS);
    EXPECT_EQ(simtest::replyPid(reply_), kPid);
}

} // namespace
