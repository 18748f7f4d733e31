// Every status word a lock can send, against the status-word table.
#include "core/status_word.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The table as the lock's documentation lists it: (first word, last word) → code.
struct Row {
    // first and last are both inclusive, so a single word has first equal to last, and {48, 51}
    // covers the four words 48, 49, 50 and 51.
    uint32_t first;
    uint32_t last;
    // The value MapStatusWord must return for each word in the range, or kItself when each word
    // maps to its own value.
    uint32_t code;
};
// Marker in the code column: {0x8001, 0x8012, kItself} expects MapStatusWord(0x8005) to be 0x8005,
// and likewise for every word in the range.
constexpr uint32_t kItself = 0xFFFFFFFF;

// Rows are not sorted, and several words share a code (19 and 71 both give 0x02). The test rejects
// any word that appears in two rows.
const Row kDocumented[] = {
    {0, 0, 0x00},           {3, 3, 0x07},
    {4, 4, 0x6F},           {17, 17, 0x4C},
    {18, 18, 0x1E},         {19, 19, 0x02},
    {71, 71, 0x02},         {20, 20, 0x0C},
    {21, 21, 0x1F},         {24, 24, 0x1F},
    {25, 25, 0x1F},         {26, 26, 0x1F},
    {22, 22, 0x20},         {23, 23, 0x0B},
    {27, 27, 0x06},         {28, 28, 0x21},
    {30, 30, 0x22},         {31, 31, 0x23},
    {32, 32, 0x24},         {33, 33, 0x25},
    {34, 34, 0x26},         {35, 35, 0x27},
    {38, 38, 0x27},         {36, 36, 0x4D},
    {37, 37, 0x8008},       {48, 51, 0x29},
    {52, 52, 0x4E},         {53, 53, 0x7B},
    {54, 54, 0x7C},         {63, 63, 0x5E},
    {64, 64, 0x5F},         {65, 65, 0x2A},
    {66, 66, 0x2B},         {67, 67, 0x2C},
    {68, 68, 0x2D},         {69, 69, 0x2E},
    {70, 70, 0x05},         {72, 72, 0x2F},
    {73, 73, 0x30},         {74, 74, 0x4A},
    {75, 79, 0x4F},         {80, 80, 0x31},
    {81, 81, 0x32},         {82, 82, 0x33},
    {129, 129, 0x33},       {131, 131, 0x33},
    {83, 84, 0x34},         {85, 85, 0x35},
    {86, 86, 0x36},         {87, 87, 0x37},
    {88, 88, 0x18},         {89, 89, 0x19},
    {90, 90, 0x0D},         {128, 128, 0x0D},
    {91, 91, 0x38},         {92, 92, 0x39},
    {93, 93, 0x3A},         {94, 94, 0x3B},
    {95, 95, 0x3C},         {96, 96, 0x3D},
    {97, 97, 0x16},         {112, 114, 0x50},
    {127, 127, 0x7A},       {130, 130, 0x0E},
    {132, 132, 0x0F},       {144, 145, 0x3E},
    {146, 146, 0x15},       {160, 162, 0x3F},
    {163, 169, 0x5C},       {175, 175, 0x5C},
    {176, 176, 0x51},       {177, 177, 0x79},
    {192, 192, 0x52},       {193, 193, 0x53},
    {194, 194, 0x54},       {195, 195, 0x55},
    {208, 208, 0x56},       {209, 211, 0x5D},
    {240, 240, 0x40},       {242, 242, 0x42},
    {243, 243, 0x43},       {244, 244, 0x68},
    {245, 245, 0x69},       {246, 246, 0x6A},
    {247, 247, 0x6E},       {248, 248, 0x71},
    {249, 249, 0x72},       {250, 250, 0x73},
    {251, 251, 0x74},       {252, 252, 0x75},
    {253, 253, 0x76},       {254, 254, 0x78},
    {332, 332, 0x78},       {256, 256, 0x44},
    {257, 257, 0x45},       {258, 258, 0x46},
    {272, 272, 0x57},       {273, 274, 0x33},
    {320, 330, 0x65},       {331, 331, 0x77},
    {353, 361, 0x6B},       {368, 368, 0x66},
    {369, 369, 0x6C},       {370, 370, 0x6D},
    {384, 384, 0x67},       {0x8001, 0x8012, kItself},
    {0xE001, 0xE00C, 0x47},
};

// Expands the table into a word-to-code map, then checks all 65536 words. Any word the table
// leaves out must map to 0x48.
TEST(MapStatusWord, EveryWordMapsAsDocumented) {
    std::map<uint32_t, uint32_t> expected;
    for (const Row &row : kDocumented) {
        for (uint32_t word = row.first; word <= row.last; ++word) {
            // emplace reports false for a word already present, so overlapping rows stop the test
            // here with that word named.
            ASSERT_TRUE(expected.emplace(word, row.code == kItself ? word : row.code).second) << word;
        }
    }
    // The counter is 32-bit so the loop can pass 0xFFFF and end. A uint16_t would wrap to 0 and
    // never stop.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        const auto found = expected.find(word);
        // A word absent from the table, such as 241 or 0xFFFF, is expected to give 0x48.
        const uint32_t code = found != expected.end() ? found->second : 0x48;
        ASSERT_EQ(MapStatusWord(static_cast<uint16_t>(word)), code) << "word " << word;
    }
}

// Words right outside the self-mapping range (0x8000 and 0x8013) and a gap in the table (241) all
// fall to 0x48.
TEST(MapStatusWord, WordsTheLockDocumentationSingsOut) {
    EXPECT_EQ(MapStatusWord(37), 0x8008u);
    EXPECT_EQ(MapStatusWord(0x8005), 0x8005u);
    EXPECT_EQ(MapStatusWord(0x8000), 0x48u);
    EXPECT_EQ(MapStatusWord(0x8013), 0x48u);
    EXPECT_EQ(MapStatusWord(0xE003), 0x47u);
    EXPECT_EQ(MapStatusWord(241), 0x48u);
    EXPECT_EQ(MapStatusWord(0xFFFF), 0x48u);
}

} // namespace
