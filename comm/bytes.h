// Little-endian fields of frames; internal to comm.
#ifndef VELKOR_COMM_BYTES_H
#define VELKOR_COMM_BYTES_H

#include <cstdint>

namespace comm {

// Reads p[0] as the low byte; both bytes are promoted to int before the shift, so p[1] << 8 cannot
// overflow.
inline uint16_t loadLe16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Writes only the low 16 bits of value, low byte first.
inline void storeLe16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Low half first: 0x11223344 is stored as 44 33 22 11.
inline void storeLe32(uint8_t *p, uint32_t value) {
    storeLe16(p, value);
    storeLe16(p + 2, value >> 16);
}

} // namespace comm

#endif
