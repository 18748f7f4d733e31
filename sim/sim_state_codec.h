// The lock file's binary layout.
//
//   offset 0   8 bytes  magic "VKSIMLCK"
//   offset 8   u32      format version (1)
//   offset 12  u32      body length
//   offset 16  4 x u64  Fletcher-4 checksum of the body (a, b, c, d)
//   offset 48  body:    sections, each u16 tag, u32 length, that many bytes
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
constexpr size_t kStateHeaderSize = 48;

Bytes encode_state(const LockState &state);

// False for anything that is not a whole, intact lock state of a known format.
bool decode_state(const uint8_t *data, size_t size, LockState &state);

// Fletcher-4 as ZFS computes it: four running 64-bit sums over little-endian
// 32-bit words (a short last word padded with zeros). It catches damaged and
// cut files and costs next to nothing, which matters as the whole state is
// read and written on every call into the lock.
std::array<uint64_t, 4> fletcher4(const uint8_t *data, size_t size);

} // namespace vksim

#endif
