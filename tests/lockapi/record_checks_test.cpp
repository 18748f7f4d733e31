// What this layer makes of a reply, and the PIN change payload, checked on
// crafted bytes: a simulated lock always answers well-formed replies.
#include "lockapi/command_reply.h"
#include "lockapi/pin_payload.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an 8-byte header followed by the data. Byte 0 is 0x1E, bytes 4–5 hold the status and
// bytes 6–7 the announced data length, both low byte first; the other header bytes stay zero.
// Because the announced length may differ from data.size(), replies can be built that contradict
// themselves. For example, reply(0xA006, 2, {5,6}) gives 1E 00 00 00 06 A0 02 00 05 06.
Bytes reply(uint16_t status, uint16_t claimed_length, const Bytes &data) {
    Bytes bytes(8 + data.size());
    bytes[0] = 0x1E;
    bytes[4] = static_cast<uint8_t>(status);
    bytes[5] = static_cast<uint8_t>(status >> 8);
    bytes[6] = static_cast<uint8_t>(claimed_length);
    bytes[7] = static_cast<uint8_t>(claimed_length >> 8);
    std::copy(data.begin(), data.end(), bytes.begin() + 8);
    return bytes;
}

// A reply shorter than 8 bytes returns 0x2002 and copies nothing. Any longer reply always has its
// header copied. Data is copied only when the byte count after the header matches the announced
// length and fits the 4-byte buffer. A mismatch returns 0xA005, even over the lock's own 0xA006,
// and too much data returns 0x0007. Statuses from 0xA001 to 0xA022 pass through unchanged, and any
// other nonzero word becomes 0xAFFF.
TEST(TakeReply, ChecksLengthsBeforeStatusAndDeliversDataWithAnyStatus) {
    const Bytes seven = {1, 2, 3, 4, 5, 6, 7};
    const struct Case {
        const char *what;
        Bytes bytes;
        uint32_t status;
        bool header_delivered;
        Bytes data; // what the caller's buffer holds afterwards
    } cases[] = {
        {"7 bytes: no whole header", seven, 0x2002, false, Bytes(4, 0xEE)},
        {"header only, status 0", reply(0, 0, {}), 0, true, Bytes(4, 0xEE)},
        {"header only, wrong PIN", reply(0xA006, 0, {}), 0xA006, true, Bytes(4, 0xEE)},
        {"data as announced", reply(0, 3, {7, 8, 9}), 0, true, {7, 8, 9, 0xEE}},
        {"wrong PIN with data", reply(0xA006, 2, {5, 6}), 0xA006, true, {5, 6, 0xEE, 0xEE}},
        {"12 bytes, 3 announced", reply(0, 3, {1, 2, 3, 4}), 0xA005, true, Bytes(4, 0xEE)},
        {"fewer than announced, wrong PIN", reply(0xA006, 4, {1}), 0xA005, true, Bytes(4, 0xEE)},
        {"more data than the buffer", reply(0, 5, {1, 2, 3, 4, 5}), 0x0007, true, Bytes(4, 0xEE)},
        {"first program status", reply(0xA001, 0, {}), 0xA001, true, Bytes(4, 0xEE)},
        {"last program status", reply(0xA022, 0, {}), 0xA022, true, Bytes(4, 0xEE)},
        {"past the program statuses", reply(0xA023, 0, {}), 0xAFFF, true, Bytes(4, 0xEE)},
        {"below them", reply(0xA000, 0, {}), 0xAFFF, true, Bytes(4, 0xEE)},
        {"card-style success word", reply(0x9000, 0, {}), 0xAFFF, true, Bytes(4, 0xEE)},
        {"foreign word", reply(0xB001, 0, {}), 0xAFFF, true, Bytes(4, 0xEE)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::array<uint8_t, 8> header;
        // Both buffers are filled with 0xEE first, so any byte take_reply does not write still
        // reads 0xEE afterwards.
        header.fill(0xEE);
        Bytes data(4, 0xEE);
        EXPECT_EQ(vk::take_reply(c.bytes.data(), c.bytes.size(), header.data(), data.data(), 4), c.status);
        if (c.header_delivered) {
            EXPECT_TRUE(std::equal(header.begin(), header.end(), c.bytes.begin()));
        } else {
            EXPECT_EQ(header, (std::array<uint8_t, 8>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        }
        EXPECT_EQ(data, c.data);
    }
}

TEST(TakeReply, DiscardsDataWithoutABuffer) {
    const Bytes bytes = reply(0xA006, 2, {5, 6});
    std::array<uint8_t, 8> header{};
    // With no data buffer and a capacity of 0, the two data bytes are dropped without the 0x0007
    // that a too-small buffer gets. The lock's status still comes back, and byte 6 of the header
    // still announces 2 bytes.
    EXPECT_EQ(vk::take_reply(bytes.data(), bytes.size(), header.data(), nullptr, 0), 0xA006u);
    EXPECT_EQ(header[6], 2);
}

std::string text(const vk::ChangePinPayload &payload) {
    // Takes exactly length bytes, so zero bytes inside the payload are compared as well.
    return std::string(reinterpret_cast<const char *>(payload.bytes.data()), payload.length);
}

// The expected layout is a two-byte retry limit, low byte first, then the old PIN, then the new
// PIN. User PINs take 8 bytes each and developer PINs 24. A limit of 0 is sent as FF FF. An empty
// or null old user PIN becomes 8 zero bytes, so a user payload is always 2 + 8 + 8 = 18 bytes.
TEST(ChangePinPayload, LaysOutLimitOldAndNewPin) {
    const std::string developer_old(24, 'o'), developer_new(24, 'n');
    const struct Case {
        const char *what;
        uint8_t type;
        uint16_t retry_limit;
        const char *old_pin;
        const char *new_pin;
        std::string expected;
    } cases[] = {
        {"user", 1, 5, "oldoldol", "newnewne", std::string("\x05\x00", 2) + "oldoldol" + "newnewne"},
        {"no limit goes out as FF FF", 1, 0, "oldoldol", "newnewne",
         "\xFF\xFF" + std::string("oldoldolnewnewne")},
        {"empty old user PIN", 1, 15, "", "newnewne",
         std::string("\x0F\x00", 2) + std::string(8, '\0') + "newnewne"},
        {"null old user PIN", 1, 15, nullptr, "newnewne",
         std::string("\x0F\x00", 2) + std::string(8, '\0') + "newnewne"},
        {"developer", 2, 3, developer_old.c_str(), developer_new.c_str(),
         std::string("\x03\x00", 2) + developer_old + developer_new},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vk::ChangePinPayload payload;
        ASSERT_EQ(vk::change_pin_payload(c.type, c.retry_limit, c.old_pin, c.new_pin, payload), 0u);
        EXPECT_EQ(text(payload), c.expected);
    }
}

// Missing or out-of-range arguments give 0xA004: a null new PIN, a type other than 1 or 2, a limit
// of 16 (15 is accepted above), and a null developer old PIN. Wrong PIN lengths give 0x2008; for
// example, an empty developer old PIN is refused even though an empty user old PIN is accepted.
TEST(ChangePinPayload, RefusesBadArguments) {
    const std::string dev(24, 'd'), dev23(23, 'd'), dev25(25, 'd');
    const struct Case {
        const char *what;
        uint8_t type;
        uint16_t retry_limit;
        const char *old_pin;
        const char *new_pin;
        uint32_t status;
    } cases[] = {
        {"no new PIN", 1, 1, "oldoldol", nullptr, 0xA004},
        {"PIN type 0", 0, 1, "oldoldol", "newnewne", 0xA004},
        {"PIN type 3", 3, 1, "oldoldol", "newnewne", 0xA004},
        {"retry limit 16", 1, 16, "oldoldol", "newnewne", 0xA004},
        {"developer without old PIN", 2, 1, nullptr, dev.c_str(), 0xA004},
        {"developer with empty old PIN", 2, 1, "", dev.c_str(), 0x2008},
        {"developer old PIN of 23", 2, 1, dev23.c_str(), dev.c_str(), 0x2008},
        {"developer new PIN of 25", 2, 1, dev.c_str(), dev25.c_str(), 0x2008},
        {"user old PIN of 7", 1, 1, "oldoldo", "newnewne", 0x2008},
        {"user new PIN of 9", 1, 1, "oldoldol", "newnewnew", 0x2008},
        {"user new PIN empty", 1, 1, "oldoldol", "", 0x2008},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vk::ChangePinPayload payload;
        EXPECT_EQ(vk::change_pin_payload(c.type, c.retry_limit, c.old_pin, c.new_pin, payload), c.status);
    }
}

} // namespace
