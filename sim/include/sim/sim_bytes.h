// Byte strings and little-endian fields as the lock's frames and its state file
// carry them. Everything read from outside goes through ByteReader, which never
// reads past what it was given.
#ifndef VELKOR_SIM_BYTES_H
#define VELKOR_SIM_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vksim {

using Bytes = std::vector<uint8_t>;

inline uint16_t get_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t get_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void put_u16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t *p, uint32_t v) {
    put_u16(p, static_cast<uint16_t>(v));
    put_u16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Sequential reader over untrusted bytes. A read past the end yields zeros and
// marks the reader failed, so a parser checks ok() once at the end.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    size_t left() const { return ok_ ? size_ - pos_ : 0; }
    bool at_end() const { return ok_ && pos_ == size_; }

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    // Pointer to the next n bytes, or nullptr (and failed) when fewer are left.
    const uint8_t *take(size_t n);
    bool copy(void *out, size_t n);
    Bytes bytes(size_t n);

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class ByteWriter {
public:
    explicit ByteWriter(Bytes &out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void bytes(const void *data, size_t n);
    void bytes(const Bytes &b) { bytes(b.data(), b.size()); }

private:
    Bytes &out_;
};

std::string to_hex(const uint8_t *data, size_t n);
inline std::string to_hex(const Bytes &b) {
    return to_hex(b.data(), b.size());
}
// Accepts an even number of hex digits, either case; nothing else.
bool from_hex(const std::string &text, Bytes &out);

// Overwrites a secret so the compiler cannot drop the store.
void wipe(void *data, size_t n);
template <typename T> void wipe(T &container) {
    wipe(container.data(), container.size());
}

} // namespace vksim

#endif
