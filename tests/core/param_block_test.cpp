// Parameter blocks: the 2048-byte bound when building, and every length of a
// received block checked against the bytes that arrived.
#include "base/vk_status.h"
#include "core/param_block.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using core::ParamBlock;

// Builds a raw block by hand: the 16-bit code in bytes 0-1 and the 16-bit count in bytes 2-3, both
// low byte first, then the rest verbatim; code 0x1234 gives 0x34, 0x12.
std::vector<uint8_t> block(uint16_t code, uint16_t count, std::initializer_list<uint8_t> rest) {
    std::vector<uint8_t> bytes(4 + rest.size(), 0);
    bytes[0] = static_cast<uint8_t>(code);
    bytes[1] = static_cast<uint8_t>(code >> 8);
    bytes[2] = static_cast<uint8_t>(count);
    bytes[3] = static_cast<uint8_t>(count >> 8);
    std::copy(rest.begin(), rest.end(), bytes.begin() + 4);
    return bytes;
}

TEST(ParamBlock, HoldsCodeCountAndLengthPrefixedFields) {
    ParamBlock built(0x1234);
    const uint8_t target[8] = {'r', 'o', 'o', 't'};
    ASSERT_EQ(built.append(target, 8), 0u);
    ASSERT_EQ(built.append("ab", 2), 0u);
    const std::vector<uint8_t> bytes(built.data(), built.data() + built.size());
    // Each field is led by its 16-bit length, low byte first: the 8-byte target gives 8, 0 and
    // then its eight bytes, and the count becomes 2.
    EXPECT_EQ(bytes, block(0x1234, 2, {8, 0, 'r', 'o', 'o', 't', 0, 0, 0, 0, 2, 0, 'a', 'b'}));
}

TEST(ParamBlock, GrowsToExactly2048BytesAndNoFurther) {
    ParamBlock built(0);
    const std::vector<uint8_t> payload(2048, 0x5A);
    // The largest single field is 2048 - 4 for the head - 2 for its length word = 2042 bytes, so
    // 2043 is refused.
    EXPECT_EQ(built.append(payload.data(), 2048 - 4 - 2 + 1), VK_ERROR_TOO_MUCH_DATA);
    EXPECT_EQ(built.size(), 4u) << "a refused field changed the block";
    ASSERT_EQ(built.append(payload.data(), 2048 - 4 - 2), 0u);
    EXPECT_EQ(built.size(), 2048u);
    // Even an empty field needs its 2-byte length word, which no longer fits in a full block.
    EXPECT_EQ(built.append(nullptr, 0), VK_ERROR_TOO_MUCH_DATA);
    EXPECT_EQ(built.size(), 2048u);
    EXPECT_EQ(built.data()[2], 1) << "count";
}

TEST(ParamBlockField, FindsFieldsAndRefusesWhatRunsPastTheEnd) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint32_t index;
        uint32_t status;
        std::vector<uint8_t> field;
    };
    // Each refusal case cuts the data somewhere: "head cut short" has 3 bytes where the head needs
    // 4, and "earlier field past the end" gives field 0 a length of 0xFFFF, so reaching index 1
    // also checks every earlier length.
    const Case cases[] = {
        {"first field", block(0, 2, {1, 0, 'a', 2, 0, 'b', 'c'}), 0, 0, {'a'}},
        {"second field", block(0, 2, {1, 0, 'a', 2, 0, 'b', 'c'}), 1, 0, {'b', 'c'}},
        {"empty field", block(0, 1, {0, 0}), 0, 0, {}},
        {"index past the count", block(0, 1, {1, 0, 'a'}), 1, VK_ERROR_LM_GENERAL_ERROR, {}},
        {"no field at all", block(0, 0, {}), 0, VK_ERROR_LM_GENERAL_ERROR, {}},
        {"head cut short", {0, 0, 1}, 0, VK_ERROR_LM_GENERAL_ERROR, {}},
        {"length past the end", block(0, 1, {5, 0, 'a'}), 0, VK_ERROR_LM_GENERAL_ERROR, {}},
        {"length word cut short", block(0, 1, {5}), 0, VK_ERROR_LM_GENERAL_ERROR, {}},
        {"count larger than the fields", block(0, 3, {1, 0, 'a'}), 2, VK_ERROR_LM_GENERAL_ERROR, {}},
        {"earlier field past the end", block(0, 2, {0xFF, 0xFF, 'a'}), 1, VK_ERROR_LM_GENERAL_ERROR, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t *field = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(
            paramblock_Field(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.index, &field, &length),
            c.status);
        if (c.status == 0) {
            EXPECT_EQ(std::vector<uint8_t>(field, field + length), c.field);
        }
    }
}

TEST(ParamBlockUnpack, GivesTheProgramsStatusOrItsFirstField) {
    uint8_t output[4] = {};
    uint32_t length = 0;
    const auto reply = block(0, 1, {4, 0, 1, 2, 3, 4});
    ASSERT_EQ(paramblock_Unpack(reply.data(), static_cast<uint32_t>(reply.size()), output, 4, &length), 0u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(output[3], 4);

    length = 0;
    // On a buffer too small by one, the call still writes the 4 bytes the field needs into length.
    EXPECT_EQ(paramblock_Unpack(reply.data(), static_cast<uint32_t>(reply.size()), output, 3, &length),
              VK_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, 4u) << "the size needed";

    // The same well-formed field sits in a block whose code is not 0, and a status comes back in
    // place of the field.
    const auto refused = block(130, 1, {4, 0, 1, 2, 3, 4});
    EXPECT_EQ(paramblock_Unpack(refused.data(), static_cast<uint32_t>(refused.size()), output, 4, &length),
              0x0Eu);
    const auto empty = block(0, 0, {});
    EXPECT_EQ(paramblock_Unpack(empty.data(), static_cast<uint32_t>(empty.size()), output, 4, &length),
              VK_ERROR_LM_GENERAL_ERROR);
    // Passing only 3 of the bytes cuts the 4-byte head short.
    EXPECT_EQ(paramblock_Unpack(empty.data(), 3, output, 4, &length), VK_ERROR_LM_GENERAL_ERROR);
}

} // namespace
