/*
 * Checks base::hexText, which writes two digits per byte with the high nibble first in the chosen
 * letter case, and base::hexDigitValue, which reads a single digit back. A round trip over all 256
 * byte values and a set of neighbouring non-digit characters pin down both directions.
 */
#include "base/hex_digit.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(HexText, NothingGivesNoDigits) {
    // A null pointer with length zero is accepted and yields an empty string.
    EXPECT_EQ(base::hexText(nullptr, 0, base::HexCase::lower), "");
    EXPECT_EQ(base::hexText(nullptr, 0, base::HexCase::upper), "");
}

TEST(HexText, TwoDigitsPerByteHighNibbleFirstInTheCaseAskedFor) {
    const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xF0, 0xFF};
    EXPECT_EQ(base::hexText(bytes, sizeof bytes, base::HexCase::lower), "000fa5f0ff");
    EXPECT_EQ(base::hexText(bytes, sizeof bytes, base::HexCase::upper), "000FA5F0FF");
}

// Every byte value comes back from its digits, in either case.
TEST(HexText, EveryByteValueReadsBack) {
    // Entry i holds the byte value i, so index and expected value are the same.
    std::array<uint8_t, 256> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    for (const base::HexCase letters : {base::HexCase::lower, base::HexCase::upper}) {
        const std::string text = base::hexText(bytes.data(), bytes.size(), letters);
        ASSERT_EQ(text.size(), 2 * bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int high = base::hexDigitValue(text[2 * i]);
            const int low = base::hexDigitValue(text[2 * i + 1]);
            // For the byte 0xA5: 'a' gives 10 and '5' gives 5, so 10 * 16 + 5 = 165.
            EXPECT_EQ(high * 16 + low, static_cast<int>(i)) << text.substr(2 * i, 2);
        }
        const bool upper = letters == base::HexCase::upper;
        // The output must hold no letters of the other case, not only decode correctly.
        EXPECT_EQ(text.find_first_of(upper ? "abcdef" : "ABCDEF"), std::string::npos) << text;
    }
}

TEST(HexDigitValue, TakesBothCasesAndNothingElse) {
    EXPECT_EQ(base::hexDigitValue('0'), 0);
    EXPECT_EQ(base::hexDigitValue('9'), 9);
    EXPECT_EQ(base::hexDigitValue('a'), 10);
    EXPECT_EQ(base::hexDigitValue('F'), 15);
    // Each of these characters sits just outside a digit or letter range in ASCII, or is a space
    // or the null character.
    for (const char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0'}) {
        EXPECT_EQ(base::hexDigitValue(c), -1) << int(c);
    }
}

} // namespace
