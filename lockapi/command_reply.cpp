/*
 * Checks a reply against the data length in its own header and maps the program's status word to
 * the codes this layer returns. Only codes in its own range pass through unchanged.
 */
#include "command_reply.h"

#include "base/little_endian.h"
#include "base/vk_status.h"

#include <cstring>

namespace vk {

uint32_t program_status(uint16_t word) {
    if (word == 0 || (word >= VK_ERROR_ENTRY_TYPE && word <= VK_ERROR_KEY_TYPE)) {
        return word;
    }
    return VK_ERROR_OTHER;
}

uint32_t take_reply(const uint8_t *reply, size_t length, void *header_out, void *data_out,
                    uint32_t capacity) {
    if (length < kReplyHeaderSize) {
        return VK_ERROR_RET_DATA_FORMAT;
    }
    // The header is copied out before any check, so header_out holds it even when an error is
    // returned below.
    std::memcpy(header_out, reply, kReplyHeaderSize);
    const uint32_t status = program_status(base::loadLe16(reply + 4));
    const size_t data_length = base::loadLe16(reply + 6);
    // A 20-byte reply must claim 12 data bytes; any other claim is refused.
    if (data_length != length - kReplyHeaderSize) {
        return VK_ERROR_DATA_LENGTH;
    }
    // With a null data_out, capacity is not checked at all.
    if (data_length > 0 && data_out != nullptr) {
        if (data_length > capacity) {
            return VK_ERROR_INSUFFICIENT_BUFFER;
        }
        std::memcpy(data_out, reply + kReplyHeaderSize, data_length);
    }
    return status;
}

} // namespace vk
