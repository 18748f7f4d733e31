// The reply of the resident program to one command record: an 8-byte header
// (u32 echo, u16 status, u16 data length) and the data.
#ifndef VELKOR_LOCKAPI_COMMAND_REPLY_H
#define VELKOR_LOCKAPI_COMMAND_REPLY_H

#include <cstddef>
#include <cstdint>

namespace vk {

constexpr size_t kReplyHeaderSize = 8;

// The program's status word as this layer reports it: 0 and the program's
// own codes VK_ERROR_ENTRY_TYPE to VK_ERROR_KEY_TYPE as they are, any other
// word VK_ERROR_OTHER.
uint32_t program_status(uint16_t word);

// Checks a reply of `length` bytes and hands it out: the header to
// `header_out` (8 bytes), the data to `data_out` (may be null) when its
// length is what the header says; the data is delivered with an error status
// too. Returns, first that applies: VK_ERROR_RET_DATA_FORMAT for a reply
// without a whole header, VK_ERROR_DATA_LENGTH when the header's data length
// is not what came, VK_ERROR_INSUFFICIENT_BUFFER when the data exceeds
// `capacity`, else the program's status.
uint32_t take_reply(const uint8_t *reply, size_t length, void *header_out, void *data_out, uint32_t capacity);

} // namespace vk

#endif
