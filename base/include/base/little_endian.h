// Little-endian fields of frames, records and payloads, as the lock lays them
// out whatever the host's own order.
#ifndef VELKOR_BASE_LITTLE_ENDIAN_H
#define VELKOR_BASE_LITTLE_ENDIAN_H

#include <cstdint>

namespace base {

inline uint16_t loadLe16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t loadLe32(const uint8_t *p) {
    return loadLe16(p) | static_cast<uint32_t>(loadLe16(p + 2)) << 16;
}

// Stores the low 16 bits of value: callers pass lengths and words they have
// already bounded, often computed in 32 bits.
inline void storeLe16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void storeLe32(uint8_t *p, uint32_t value) {
    storeLe16(p, value);
    storeLe16(p + 2, value >> 16);
}

} // namespace base

#endif
