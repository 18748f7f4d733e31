#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(PlatRandom, FillsTheWholeBuffer) {
    // Large enough that the kernel may hand it out in pieces.
    std::vector<unsigned char> bytes(4 << 20, 0);
    ASSERT_EQ(plat_random(bytes.data(), bytes.size()), PLAT_OK);
    // Every 64-byte stretch of zeros would be a 2^-512 chance.
    for (auto stretch = bytes.begin(); stretch != bytes.end(); stretch += 64) {
        ASSERT_TRUE(std::any_of(stretch, stretch + 64, [](unsigned char b) { return b; }))
            << "unfilled at " << stretch - bytes.begin();
    }
}

TEST(PlatRandom, DiffersBetweenCalls) {
    unsigned char first[32] = {}, second[32] = {};
    ASSERT_EQ(plat_random(first, sizeof first), PLAT_OK);
    ASSERT_EQ(plat_random(second, sizeof second), PLAT_OK);
    EXPECT_FALSE(std::equal(first, first + sizeof first, second));
}

TEST(PlatRandom, ChecksItsBuffer) {
    EXPECT_EQ(plat_random(nullptr, 1), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_random(nullptr, 0), PLAT_OK);
}

} // namespace
