// The lock file's binary layout.
//
//   offset 0   8 bytes  magic "VKSIMLCK"
//   offset 8   u32      format version (1)
//   offset 12  u32      body length
//   offset 16  u32      CRC-32 (IEEE) of the body
//   offset 20  body:    sections, each u16 tag, u32 length, that many bytes
//
// All integers little-endian. A section's layout never changes: new data gets
// a new tag, and sections with tags this program does not know are kept as
// they are, so older and newer simulators can share lock files. Bytes after
// the body are ignored (a shorter state may have been written over a longer one).
#ifndef VELKOR_SIM_STATE_CODEC_H
#define VELKOR_SIM_STATE_CODEC_H

#include "sim_state.h"

namespace vksim {

constexpr uint32_t kStateFormatVersion = 1;
constexpr size_t kStateHeaderSize = 20;

Bytes encode_state(const LockState &state);

// False for anything that is not a whole, intact lock state of a known format.
bool decode_state(const uint8_t *data, size_t size, LockState &state);

uint32_t crc32_ieee(const uint8_t *data, size_t size);

} // namespace vksim

#endif
