// Information items: how each item's reply is put into the caller's buffer,
// and what happens when the lock sends less, or more, than fits.
#include "base/vk_status.h"
#include "core/dev.h"
#include "core/info.h"
#include "fake_lock.h"
#include "sim_locks.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A reply frame carrying `data` with status 0; `body_length` overrides the header.
std::vector<uint8_t> replyFrame(const std::vector<uint8_t> &data, int body_length = -1) {
    // A negative body_length keeps the true body, 4 plus the data size; tests pass their own value
    // to make the header disagree with the frame.
    const uint32_t body =
        body_length >= 0 ? static_cast<uint32_t>(body_length) : static_cast<uint32_t>(4 + data.size());
    // Six header bytes, zero except the body length in bytes 0–1, so the status in bytes 4–5 is 0;
    // the data follows from byte 6.
    std::vector<uint8_t> frame(6 + data.size(), 0);
    frame[0] = static_cast<uint8_t>(body);
    frame[1] = static_cast<uint8_t>(body >> 8);
    std::copy(data.begin(), data.end(), frame.begin() + 6);
    return frame;
}

// Bytes 1, 2, …, n, so any byte out of place shows.
std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    return bytes;
}

// One item reply: the data the lock sends, the capacity passed in, and the status, length and
// leading bytes expected back.
struct ItemCase {
    const char *what;
    uint8_t item;
    std::vector<uint8_t> data;
    uint32_t capacity;
    uint32_t status;
    uint32_t length;
    std::vector<uint8_t> written;
};

TEST(InfoParse, EachItemFillsTheBufferByItsOwnRule) {
    // A product block whose first little-endian word, 24, gives its own size; the rest counts on
    // from 3.
    const std::vector<uint8_t> block24 = [] {
        std::vector<uint8_t> b = counting(24);
        b[0] = 24;
        b[1] = 0;
        return b;
    }();
    // Item 3 is cut to 16 bytes and needs a 16-byte buffer, item 10 is zero-extended or cut to 4,
    // and item 65 is sized by its first word and refused when that word is missing or exceeds the
    // data.
    const ItemCase cases[] = {
        {"device block", 0, counting(16), 16, 0, 16, counting(16)},
        {"device block too big for the buffer", 0, counting(16), 15, VK_ERROR_INSUFFICIENT_BUFFER, 0, {}},
        {"empty product name", 1, {}, 4, 0, 0, {}},
        {"reserved item copied as it came", 30, counting(5), 5, 0, 5, counting(5)},
        {"serial number", 3, counting(16), 16, 0, 16, counting(16)},
        {"serial longer than the buffer is cut", 3, counting(20), 16, 0, 16, counting(16)},
        {"short serial", 3, counting(10), 16, 0, 10, counting(10)},
        {"serial buffer under 16 bytes", 3, counting(4), 15, VK_ERROR_INSUFFICIENT_BUFFER, 0, {}},
        {"short word zero-extended", 10, {1, 2}, 4, 0, 4, {1, 2, 0, 0}},
        {"long word cut to four bytes", 10, counting(6), 4, 0, 4, counting(4)},
        {"word buffer under 4 bytes", 10, counting(4), 3, VK_ERROR_INSUFFICIENT_BUFFER, 0, {}},
        {"product block sized by its first word", 65, block24, 24, 0, 24, block24},
        {"product block that claims more than arrived",
         65,
         {5, 0, 9},
         24,
         VK_ERROR_BAD_DEVICE_INFOMATION,
         0,
         {}},
        {"product block without its size", 65, {5}, 24, VK_ERROR_BAD_DEVICE_INFOMATION, 0, {}},
        {"empty product block", 65, {}, 24, VK_ERROR_BAD_DEVICE_INFOMATION, 0, {}},
        {"product block too big for the buffer", 65, block24, 23, VK_ERROR_INSUFFICIENT_BUFFER, 0, {}},
    };
    for (const ItemCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> frame = replyFrame(c.data);
        // Eight 0xEE bytes past the capacity catch any write beyond it; length passes the capacity
        // in.
        std::vector<uint8_t> buffer(c.capacity + 8, 0xEE);
        uint32_t length = c.capacity;
        ASSERT_EQ(info_ParseDeviceInfo(c.item, frame.data(), static_cast<uint32_t>(frame.size()),
                                       buffer.data(), &length),
                  c.status);
        if (c.status == 0) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + c.written.size()), c.written);
        }
        EXPECT_EQ(buffer[c.capacity], 0xEE) << "written past the capacity";
    }
}

// A body of 3 below the 4-byte header, a header claiming 40 against a 10-byte frame, and a 5-byte
// frame shorter than the 6-byte header are each refused.
TEST(InfoParse, FramesWhoseLengthDoesNotAddUpAreRefused) {
    uint8_t buffer[64];
    uint32_t length = sizeof buffer;
    const std::vector<uint8_t> too_short_body = replyFrame({}, 3);
    EXPECT_EQ(info_ParseDeviceInfo(0, too_short_body.data(), 6, buffer, &length),
              VK_ERROR_COMMUNICATION_DATA_LENGTH);
    const std::vector<uint8_t> longer_than_received = replyFrame(counting(4), 40);
    EXPECT_EQ(info_ParseDeviceInfo(0, longer_than_received.data(),
                                   static_cast<uint32_t>(longer_than_received.size()), buffer, &length),
              VK_ERROR_COMMUNICATION_DATA_LENGTH);
    EXPECT_EQ(info_ParseDeviceInfo(0, too_short_body.data(), 5, buffer, &length),
              VK_ERROR_COMMUNICATION_DATA_LENGTH);
}

// Pins TZ to UTC so the local-time fields are fixed, then restores the caller's TZ or removes it;
// tzset makes each change take effect for the C time functions.
class InfoClock : public ::testing::Test {
protected:
    void SetUp() override {
        const char *zone = std::getenv("TZ");
        saved_ = zone != nullptr ? zone : "";
        had_zone_ = zone != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (had_zone_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string saved_;
    bool had_zone_ = false;
};

// Item 7 reads up to 8 little-endian bytes of seconds and writes year, month from 0, day, hour,
// minute and second as 16-bit little-endian fields, e.g. 0x0E10 = 3600 seconds gives 1970, 0, 1,
// 1, 0, 0.
TEST_F(InfoClock, SecondsBecomeSixLocalTimeFields) {
    struct Case {
        const char *what;
        std::vector<uint8_t> seconds;
        std::vector<uint16_t> fields;
    };
    const Case cases[] = {
        {"1700000000", {0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0}, {2023, 10, 14, 22, 13, 20}},
        {"two bytes only", {0x10, 0x0E}, {1970, 0, 1, 1, 0, 0}},
        {"low word 0xFFFFFFFF held at 0x7FFFFFFE",
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {2038, 0, 19, 3, 14, 6}},
        {"high word set held at 0x7FFFFFFE", {0, 0, 0, 0, 1, 0, 0, 0}, {2038, 0, 19, 3, 14, 6}},
        {"bytes past the eighth ignored", {0x10, 0x0E, 0, 0, 0, 0, 0, 0, 0xFF}, {1970, 0, 1, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> frame = replyFrame(c.seconds);
        uint8_t buffer[12];
        uint32_t length = sizeof buffer;
        ASSERT_EQ(info_ParseDeviceInfo(7, frame.data(), static_cast<uint32_t>(frame.size()), buffer, &length),
                  0u);
        ASSERT_EQ(length, 12u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(buffer[2 * i] | (buffer[2 * i + 1] << 8), c.fields[i]) << "field " << i;
        }
    }
    // A buffer of 11 bytes is one short of the 12 needed.
    const std::vector<uint8_t> frame = replyFrame(counting(8));
    uint8_t buffer[12];
    uint32_t length = 11;
    EXPECT_EQ(info_ParseDeviceInfo(7, frame.data(), static_cast<uint32_t>(frame.size()), buffer, &length),
              VK_ERROR_INSUFFICIENT_BUFFER);
}

// The PID that an open compares comes from the lock, never from the zeros of
// a buffer that a short reply left unwritten.
class InfoFromLock : public SimLocks {};

// The fake answers each product query with whatever product holds at that moment, so the two reads
// below see different blocks.
TEST_F(InfoFromLock, PidNeedsTheWholeProductBlock) {
    std::vector<uint8_t> product(24, 0);
    FakeLock lock([&](const FakeRequest &request) {
        EXPECT_EQ(request.command_class, 0x01);
        EXPECT_EQ(std::string(request.payload.begin(), request.payload.end()), "QUILLMARK");
        return FakeReply{0, product};
    });
    // This simulated lock only supplies the node for the fake's device locks.
    addLock("fake", 1, vksim::kLinkUsb);
    const PhyDevice phy = lock.phy();
    QXDevice *device = nullptr;
    ASSERT_EQ(dev_New(&phy, &device), 0u);

    uint32_t pid = 0;
    product = {24, 0, 3, 0, 'V', 'E', 'L', 'K', 'O',  'R',  0,    0,
               0,  0, 0, 0, 0,   0,   0,   0,   0x44, 0x33, 0x22, 0x11};
    // The PID is the little-endian word in bytes 20–23 of the 24-byte block.
    EXPECT_EQ(info_ReadPid(&device->comm, &pid), 0u);
    EXPECT_EQ(pid, 0x11223344u);
    EXPECT_EQ(lock.requests().back().code, 65);

    pid = 7;
    // A 20-byte block ends before the PID, so the read fails and pid keeps its 7.
    product = {20, 0, 3, 0, 'V', 'E', 'L', 'K', 'O', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(info_ReadPid(&device->comm, &pid), VK_ERROR_BAD_DEVICE_INFOMATION);
    EXPECT_EQ(pid, 7u);
    EXPECT_EQ(dev_Free(device), 0u);
}

} // namespace
