#include "comm/checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct CrcCase {
    const char *name;
    CrcParams params;
    uint16_t check; // over "123456789"
    uint16_t empty; // over no bytes
};

// Check values of the published CRC-16 catalogue; they tell apart every flag
// and the final XOR.
const CrcCase kCrcCases[] = {
    {"MCRF4XX", {0x1021, 0xFFFF, 0x0000, 1, 1}, 0x6F91, 0xFFFF},
    {"XMODEM", {0x1021, 0x0000, 0x0000, 0, 0}, 0x31C3, 0x0000},
    {"KERMIT", {0x1021, 0x0000, 0x0000, 1, 1}, 0x2189, 0x0000},
    {"GENIBUS", {0x1021, 0xFFFF, 0xFFFF, 0, 0}, 0xD64E, 0x0000},
    {"IBM-3740", {0x1021, 0xFFFF, 0x0000, 0, 0}, 0x29B1, 0xFFFF},
    {"ARC", {0x8005, 0x0000, 0x0000, 1, 1}, 0xBB3D, 0x0000},
    {"MAXIM", {0x8005, 0x0000, 0xFFFF, 1, 1}, 0x44C2, 0xFFFF},
    {"DDS-110", {0x8005, 0x800D, 0x0000, 0, 0}, 0x9ECF, 0x800D},
    // Reflected initial value shows on empty input; flags other than 1 are off.
    {"reflect-out only", {0x1021, 0x0001, 0x0000, 2, 1}, 0, 0x8000},
};

TEST(Crc16, MatchesTheCatalogue) {
    const auto *digits = reinterpret_cast<const uint8_t *>("123456789");
    for (const CrcCase &c : kCrcCases) {
        Crc16Table table;
        crc16_Prepare(&table, &c.params);
        if (c.check != 0) {
            EXPECT_EQ(crc16_Run(&table, digits, 9), c.check) << c.name;
        }
        EXPECT_EQ(crc16_Run(&table, digits, 0), c.empty) << c.name;
    }
}

// The register a bit at a time, as the algorithm is written down.
uint16_t bitwiseCrc(const CrcParams &p, const std::vector<uint8_t> &data, size_t length) {
    const auto reflect = [](uint32_t value, int bits) {
        uint32_t out = 0;
        for (int i = 0; i < bits; ++i) {
            out = (out << 1) | ((value >> i) & 1u);
        }
        return out;
    };
    uint32_t reg = p.initial;
    for (size_t i = 0; i < length; ++i) {
        reg ^= (p.reflect_input == 1 ? reflect(data[i], 8) : data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            reg = ((reg & 0x8000u) ? (reg << 1) ^ p.polynomial : reg << 1) & 0xFFFFu;
        }
    }
    return static_cast<uint16_t>((p.reflect_output == 1 ? reflect(reg, 16) : reg) ^ p.final_xor);
}

TEST(Crc16, EightBytesAStepMatchesTheBitwiseRegister) {
    std::vector<uint8_t> data(41);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 151 + 7);
    }
    for (uint32_t reflect_input : {0u, 1u}) {
        for (uint32_t reflect_output : {0u, 1u}) {
            const CrcParams params{0x3D65, 0x1234, 0xA5A5, reflect_input, reflect_output};
            Crc16Table table;
            crc16_Prepare(&table, &params);
            for (size_t length = 0; length <= data.size(); ++length) {
                EXPECT_EQ(crc16_Run(&table, data.data(), length), bitwiseCrc(params, data, length))
                    << reflect_input << reflect_output << " length " << length;
            }
        }
    }
}

TEST(Crc16, DefaultSetIsMcrf4xx) {
    CrcParams params;
    crc_DefaultParams(&params);
    EXPECT_EQ(params.polynomial, 0x1021u);
    EXPECT_EQ(params.initial, 0xFFFFu);
    EXPECT_EQ(params.final_xor, 0u);
    EXPECT_EQ(params.reflect_input, 1u);
    EXPECT_EQ(params.reflect_output, 1u);
}

TEST(WordSum, OddLengthEndsWithAZeroHighByte) {
    // L = 13: seven words, the last is byte 12 alone. The byte after it must
    // not count, whatever it holds.
    std::vector<uint8_t> frame = {0x0D, 0x00, 0x00, 0x01, 0x78, 0x56, 0x34,
                                  0x12, 0x05, 0x00, 0x00, 0x00, 0xAB, 0xEE};
    const uint32_t sum = 0x000D + 0x0100 + 0x5678 + 0x1234 + 0x0005 + 0x0000 + 0x00AB;
    EXPECT_EQ(wordsum_Compute(frame.data(), 13), static_cast<uint16_t>(~sum));
    frame[13] = 0x11;
    EXPECT_EQ(wordsum_Compute(frame.data(), 13), static_cast<uint16_t>(~sum));
}

TEST(WordSum, FoldsCarriesBack) {
    const uint8_t one_carry[] = {0xFF, 0xFF, 0x01, 0x00};   // 0x10000 folds to 0x0001
    const uint8_t two_carries[] = {0xFF, 0xFF, 0xFF, 0xFF}; // 0x1FFFE folds to 0xFFFF
    EXPECT_EQ(wordsum_Compute(one_carry, 4), 0xFFFE);
    EXPECT_EQ(wordsum_Compute(two_carries, 4), 0x0000);
    EXPECT_EQ(wordsum_Compute(one_carry, 0), 0xFFFF);

    std::vector<uint8_t> large(2112, 0xFF); // the longest frame still folds fully
    EXPECT_EQ(wordsum_Compute(large.data(), large.size()), 0x0000);
}

} // namespace
