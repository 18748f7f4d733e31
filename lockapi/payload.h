// A command payload laid out field by field, little-endian. Its room is
// reserved once, so no copy is left behind when it grows, and it is wiped
// when it goes: payloads carry key-file contents.
#ifndef VELKOR_LOCKAPI_PAYLOAD_H
#define VELKOR_LOCKAPI_PAYLOAD_H

#include "base/little_endian.h"
#include "base/wipe.h"
#include "file_name.h"

#include <cassert>
#include <cstdint>
#include <vector>

namespace vk {

class Payload {
public:
    explicit Payload(size_t size) { bytes_.reserve(size); }
    ~Payload() { base::wipe(bytes_.data(), bytes_.size()); }
    Payload(const Payload &) = delete;
    Payload &operator=(const Payload &) = delete;

    Payload &u8(uint8_t value) { return bytes(&value, 1); }
    Payload &u16(uint16_t value) {
        uint8_t le[2];
        base::storeLe16(le, value);
        return bytes(le, sizeof le);
    }
    Payload &u32(uint32_t value) {
        uint8_t le[4];
        base::storeLe32(le, value);
        return bytes(le, sizeof le);
    }
    Payload &bytes(const void *data, size_t size) {
        assert(bytes_.size() + size <= bytes_.capacity());
        const auto *from = static_cast<const uint8_t *>(data);
        bytes_.insert(bytes_.end(), from, from + size);
        return *this;
    }
    Payload &zeros(size_t count) {
        assert(bytes_.size() + count <= bytes_.capacity());
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    // A checked name (1 to 16 bytes) in its fixed 16-byte field.
    Payload &name_field(const char *name, size_t length) {
        return bytes(name, length).zeros(kMaxFileName - length);
    }
    // A checked name sent alone: closed by a zero unless it fills 16 bytes.
    Payload &name_alone(const char *name, size_t length) {
        return length < kMaxFileName ? bytes(name, length).u8(0) : bytes(name, length);
    }

    const uint8_t *data() const { return bytes_.data(); }
    uint16_t size() const { return static_cast<uint16_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace vk

#endif
