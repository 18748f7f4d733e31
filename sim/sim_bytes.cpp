#include "sim/sim_bytes.h"

#include <cstring>
#include <openssl/crypto.h>

namespace vksim {

const uint8_t *ByteReader::take(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t *p = data_ + pos_;
    pos_ += n;
    return p;
}

bool ByteReader::copy(void *out, size_t n) {
    const uint8_t *p = take(n);
    if (p == nullptr) {
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, p, n);
    return true;
}

Bytes ByteReader::bytes(size_t n) {
    const uint8_t *p = take(n);
    return p == nullptr ? Bytes() : Bytes(p, p + n);
}

uint8_t ByteReader::u8() {
    const uint8_t *p = take(1);
    return p == nullptr ? 0 : p[0];
}

uint16_t ByteReader::u16() {
    const uint8_t *p = take(2);
    return p == nullptr ? 0 : get_u16(p);
}

uint32_t ByteReader::u32() {
    const uint8_t *p = take(4);
    return p == nullptr ? 0 : get_u32(p);
}

uint64_t ByteReader::u64() {
    const uint8_t *p = take(8);
    return p == nullptr ? 0 : static_cast<uint64_t>(get_u32(p)) | static_cast<uint64_t>(get_u32(p + 4)) << 32;
}

void ByteWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void ByteWriter::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}

void ByteWriter::bytes(const void *data, size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    out_.insert(out_.end(), p, p + n);
}

std::string to_hex(const uint8_t *data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 15]);
    }
    return text;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool from_hex(const std::string &text, Bytes &out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]);
        const int low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    out = std::move(bytes);
    return true;
}

void wipe(void *data, size_t n) {
    OPENSSL_cleanse(data, n);
}

} // namespace vksim
