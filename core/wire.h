// Little-endian fields of frames and buffers that are wiped when they go.
#ifndef VELKOR_CORE_WIRE_H
#define VELKOR_CORE_WIRE_H

#include <cstddef>
#include <cstdint>
#include <openssl/crypto.h>

namespace core {

inline uint16_t loadLe16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t loadLe32(const uint8_t *p) {
    return loadLe16(p) | (static_cast<uint32_t>(loadLe16(p + 2)) << 16);
}

inline void storeLe16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void storeLe32(uint8_t *p, uint32_t value) {
    storeLe16(p, value);
    storeLe16(p + 2, value >> 16);
}

// Frames and blocks may carry PINs, the login proof or key material, so every
// one of them is overwritten before its memory is given back: as far as it
// was written, the whole of it unless told less.
template <std::size_t N> struct WipedBytes {
    static constexpr std::size_t kSize = N;

    WipedBytes() = default;
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
    ~WipedBytes() { OPENSSL_cleanse(bytes, written); }

    // Only the first `length` bytes (at most all) were written.
    void writtenUpTo(std::size_t length) { written = length < N ? length : N; }

    uint8_t bytes[N] = {};
    std::size_t written = N;
};

} // namespace core

#endif
