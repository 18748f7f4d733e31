/*
 * Builds a command record from its parts, sends it through transact over the held handle, and
 * reports the reply's data length from the header that transact fills in.
 */
#include "command.h"

#include "base/little_endian.h"
#include "command_reply.h"
#include "lockapi/vk_api.h"

namespace vk {

uint32_t send_command(const HandleUse &use, uint8_t opcode, uint8_t flag, const void *payload,
                      uint16_t length, void *reply, uint32_t capacity, uint32_t *reply_length) {
    // Opcode in bits 0-7, flag in bits 8-15, payload length in bits 16-31: opcode 0x33, flag 0 and
    // length 24 give 0x00180033.
    const uint32_t header_word =
        opcode | static_cast<uint32_t>(flag) << 8 | static_cast<uint32_t>(length) << 16;
    // Zeroed, so the length read below is 0 when transact writes no header.
    uint8_t header[kReplyHeaderSize] = {};
    const uint32_t status = transact(use, VK_ENTRY_TYPE, header_word, payload, header, reply, capacity);
    if (reply_length != nullptr) {
        *reply_length = base::loadLe16(header + 6);
    }
    return status;
}

uint32_t send_confirmed(const HandleUse &use, uint8_t opcode, uint8_t flag, void *reply, uint32_t capacity,
                        uint32_t *reply_length) {
    return send_command(use, opcode, flag, kConfirmationWord, kConfirmationWordLength, reply, capacity,
                        reply_length);
}

} // namespace vk
