/*
 * Builds and reads the parameter blocks exchanged with the resident program. A ParamBlock starts
 * with its code and a zero count, and size_ stays the next free offset. Each append writes a
 * length-prefixed field there and raises the count. paramblock_Field walks a received block field
 * by field, bounds-checking every length. paramblock_Unpack uses it to return field 0 once the
 * block's code shows success.
 */
#include "param_block.h"

#include "base/little_endian.h"
#include "base/vk_status.h"
#include "status_word.h"
#include "trace.h"

#include <cstring>

namespace core {

namespace {
constexpr uint32_t kFieldHead = 2;
} // namespace

ParamBlock::ParamBlock(uint16_t code) {
    base::storeLe16(block_.bytes, code);
    base::storeLe16(block_.bytes + 2, 0);
    // Only the head is marked written at first; append advances the mark each time size_ grows.
    block_.writtenUpTo(size_);
}

uint32_t ParamBlock::append(const void *data, uint32_t length) {
    // The sum is done in 64 bits so a huge length cannot wrap the check. With size_ 2040, a 6-byte
    // field reaches exactly 2048 and fits, while a 7-byte field does not.
    if (uint64_t{size_} + kFieldHead + length > kParamBlockCapacity) {
        return VK_ERROR_TOO_MUCH_DATA;
    }
    // This check comes after the size test but before any write, so both failures leave the block
    // unchanged.
    if (length > 0 && data == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    base::storeLe16(block_.bytes + size_, length);
    if (length > 0) {
        std::memcpy(block_.bytes + size_ + kFieldHead, data, length);
    }
    size_ += kFieldHead + length;
    block_.writtenUpTo(size_);
    // The count is raised only after the field is fully written.
    base::storeLe16(block_.bytes + 2, base::loadLe16(block_.bytes + 2) + 1u);
    return VK_SUCCESS;
}

} // namespace core

using namespace core;

uint32_t paramblock_Field(const uint8_t *block, uint32_t size, uint32_t index, const uint8_t **field,
                          uint32_t *field_length) {
    CORE_TRACE_ENTER("paramblock_Field", {"size", size}, {"index", index});
    if (block == nullptr || field == nullptr || field_length == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("block, field or field_length");
        return VK_ERROR_INVALID_PARAMETER;
    }
    // The head's count bounds index before any field is walked, so an index past the count fails
    // even if more bytes follow.
    if (size < kParamBlockHead || index >= base::loadLe16(block + 2)) {
        return VK_ERROR_LM_GENERAL_ERROR;
    }
    uint32_t offset = kParamBlockHead;
    for (uint32_t k = 0;; ++k) {
        // offset never exceeds size here, so the subtraction cannot wrap. Each field needs its
        // two-byte length and then that many bytes still left.
        if (size - offset < kFieldHead) {
            return VK_ERROR_LM_GENERAL_ERROR;
        }
        const uint32_t length = base::loadLe16(block + offset);
        offset += kFieldHead;
        if (length > size - offset) {
            return VK_ERROR_LM_GENERAL_ERROR;
        }
        if (k == index) {
            *field = block + offset;
            *field_length = length;
            return VK_SUCCESS;
        }
        // Fields before index are skipped but still bounds-checked, so a damaged earlier field
        // makes the lookup fail.
        offset += length;
    }
}

uint32_t paramblock_Unpack(const uint8_t *block, uint32_t size, void *output, uint32_t output_capacity,
                           uint32_t *output_length) {
    CORE_TRACE_ENTER("paramblock_Unpack", {"size", size}, {"output_capacity", output_capacity});
    if (block == nullptr || output == nullptr || output_length == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("block, output or output_length");
        return VK_ERROR_INVALID_PARAMETER;
    }
    if (size < kParamBlockHead) {
        return VK_ERROR_LM_GENERAL_ERROR;
    }
    if (const uint16_t code = base::loadLe16(block); code != 0) {
        // A nonzero code is the program's own status and is returned mapped; the fields are not
        // read.
        return MapStatusWord(code);
    }
    const uint8_t *field = nullptr;
    uint32_t length = 0;
    if (const uint32_t status = paramblock_Field(block, size, 0, &field, &length); status != VK_SUCCESS) {
        return status;
    }
    *output_length = length;
    if (length > output_capacity) {
        return VK_ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(output, field, length);
    return VK_SUCCESS;
}
