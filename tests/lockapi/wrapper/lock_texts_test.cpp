// The texts the pages show for serial numbers, sizes and times, and the lock kinds.
#include "wrapper/lock_entry.h"
#include "wrapper/lock_texts.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kTiB = kKiB * kKiB * kKiB * kKiB;

TEST(LockTexts, SizeTextPicksTheUnitBelow1024) {
    const struct {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {kKiB * kKiB - 1, "1024.0 KB"}, // one decimal rounds up, the unit stays
        {kKiB * kKiB, "1.0 MB"},
        {5 * kKiB * kKiB * kKiB / 2, "2.5 GB"},
        {kTiB, "1.0 TB"},
        {kTiB * kKiB - 1, "1024.0 TB"},
        {kTiB * kKiB, ""},
        {UINT64_MAX, ""},
    };
    // Streaming c.bytes after the check names the failing case in the report.
    for (const auto &c : cases) {
        EXPECT_EQ(sizeText(c.bytes).toStdString(), c.text) << c.bytes;
    }
}

// Each of the 16 bytes becomes two digits, high nibble first, so 0x0A shows as "0A". The all-0xAF
// pass pins the letters to upper case.
TEST(LockTexts, SerialNumberIsUpperCaseHexWithoutSeparators) {
    uint8_t identifier[16];
    for (uint8_t i = 0; i < 16; ++i) {
        identifier[i] = i;
    }
    EXPECT_EQ(serialNumberText(identifier).toStdString(), "000102030405060708090A0B0C0D0E0F");
    for (uint8_t &byte : identifier) {
        byte = 0xAF;
    }
    EXPECT_EQ(serialNumberText(identifier).toStdString(), "AFAFAFAFAFAFAFAFAFAFAFAFAFAFAFAF");
}

// tzset is called after each change of TZ so that the next conversion reads the new zone.
// UINT32_MAX checks that the largest 32-bit time still converts. TZ is unset at the end so later
// tests see the machine's own zone.
TEST(LockTexts, TimeTextIsLocalTime) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(timeText(0).toStdString(), "1970/01/01 00:00:00");
    EXPECT_EQ(timeText(1700000000).toStdString(), "2023/11/14 22:13:20");
    EXPECT_EQ(timeText(UINT32_MAX).toStdString(), "2106/02/07 06:28:15");
    ::setenv("TZ", "XST-8", 1); // eight hours east
    ::tzset();
    EXPECT_EQ(timeText(0).toStdString(), "1970/01/01 08:00:00");
    ::unsetenv("TZ");
    ::tzset();
}

// A kind counts as a user lock unless every bit of 0x5A is set. 0x7B & 0x5A gives 0x5A, so 0x7B is
// a control lock. 0x58 lacks the 0x02 bit and 0x1A lacks the 0x40 bit, so both are user locks.
TEST(LockTexts, ControlLocksHaveAllOfTheBits0x5A) {
    const struct {
        uint8_t kind;
        bool userLock;
    } cases[] = {{0x5A, false}, {0xFF, false}, {0x7B, false}, {0x58, true}, {0x1A, true}, {0x00, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(isUserLockKind(c.kind), c.userLock) << int(c.kind);
    }
}

// A bare code gets 0x02000000 or'ed in, and a code that already carries it stays the same. Zero
// stays zero, so success is never turned into an error.
TEST(LockTexts, StatusesGetTheLockClassUnlessZero) {
    EXPECT_EQ(lockStatusCode(0), 0u);
    EXPECT_EQ(lockStatusCode(0xA006), 0x0200A006u);
    EXPECT_EQ(lockStatusCode(0x0200A006), 0x0200A006u);
}

} // namespace
