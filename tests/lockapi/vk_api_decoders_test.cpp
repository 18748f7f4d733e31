// The protocol decoders that vk_api.h gives its callers inline.
#include "lockapi/vk_api.h"

#include <gtest/gtest.h>

namespace {

// The piece is the remaining length capped at 1900 bytes, and 0 once done reaches or passes total.
// E.g. {1901, 1900} gives 0 rather than a wrapped difference, and {UINT32_MAX - 5, UINT32_MAX}
// gives 5.
TEST(PieceLength, CutsAtTheLocksPieceAndNeverPastTheEnd) {
    struct Case {
        uint32_t done, total, piece;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, 1},
        {0, 1899, 1899},
        {0, 1900, 1900},
        {0, 1901, 1900},
        {1900, 1901, 1},
        {1900, 3800, 1900},
        {3800, 3800, 0},
        {1901, 1900, 0},
        {0, UINT32_MAX, 1900},
        {UINT32_MAX - 5, UINT32_MAX, 5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vk_piece_length(c.done, c.total), c.piece) << c.done << " of " << c.total;
    }
}

TEST(StatusBlock, WordsOfEachPinTypeAndTheVerifiedLevel) {
    // Tries left 3 and unlimited, retry limits 5 and none, two sessions, developer PIN verified.
    const uint8_t block[VK_STATUS_BLOCK_SIZE] = {0x03, 0x00, 0xFF, 0xFF, 0x05, 0x00,
                                                 0xFF, 0xFF, 0x02, 0x00, 0x02, 0x00};
    // Words are read in pairs, the user PIN first and then the developer one: bytes 0 and 1 hold
    // 3, and bytes 2 and 3 hold 0xFFFF, the no-limit value.
    EXPECT_EQ(vk_pin_word(block + VK_STATUS_TRIES_LEFT, VK_PIN_USER), 3);
    EXPECT_EQ(vk_pin_word(block + VK_STATUS_TRIES_LEFT, VK_PIN_DEVELOPER), VK_NO_RETRY_LIMIT);
    EXPECT_EQ(vk_pin_word(block + VK_STATUS_RETRY_LIMITS, VK_PIN_USER), 5);
    EXPECT_EQ(vk_pin_word(block + VK_STATUS_RETRY_LIMITS, VK_PIN_DEVELOPER), VK_NO_RETRY_LIMIT);
    EXPECT_EQ(vk_status_verified_pin(block), VK_PIN_DEVELOPER);
    const uint8_t littleEndian[] = {0x34, 0x12, 0x00, 0x01};
    // The bytes 0x34 0x12 reading as 0x1234 show the low byte first; the developer word is the
    // next two bytes, 0x0100.
    EXPECT_EQ(vk_pin_word(littleEndian, VK_PIN_USER), 0x1234);
    EXPECT_EQ(vk_pin_word(littleEndian, VK_PIN_DEVELOPER), 0x0100);
}

TEST(LockKind, ControlOnlyWithAllItsBits) {
    EXPECT_TRUE(vk_is_control_lock(0x5A));
    EXPECT_TRUE(vk_is_control_lock(0xFF));
    // 0x58 differs from 0x5A in a single bit, so a value with only some of the required bits set
    // is refused.
    EXPECT_FALSE(vk_is_control_lock(0x58));
    EXPECT_FALSE(vk_is_control_lock(0x00));
}

} // namespace
