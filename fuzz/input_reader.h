// Takes a fuzzer's input apart, piece by piece; past its end every read gives
// zeros and `empty()` turns true.
#ifndef VELKOR_FUZZ_INPUT_READER_H
#define VELKOR_FUZZ_INPUT_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

class InputReader {
public:
    InputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    uint8_t byte() {
        uint8_t value = 0;
        take(&value, 1);
        return value;
    }

    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }

    // Copies up to `length` bytes; returns how many there were.
    size_t take(uint8_t *out, size_t length) {
        const size_t taken = std::min(length, size_);
        if (taken != 0) {
            std::memcpy(out, data_, taken);
        }
        data_ += taken;
        size_ -= taken;
        return taken;
    }

private:
    const uint8_t *data_;
    size_t size_;
};

#endif
