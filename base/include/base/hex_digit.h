// Hexadecimal digits of text typed or read by people and scripts.
#ifndef VELKOR_BASE_HEX_DIGIT_H
#define VELKOR_BASE_HEX_DIGIT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace base {

// 0 to 15 for 0-9, a-f and A-F; -1 for any other character.
constexpr int hexDigitValue(char c) {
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

enum class HexCase { lower, upper };

// Two digits per byte, high nibble first, no separators.
inline std::string hexText(const uint8_t *bytes, size_t length, HexCase letters = HexCase::lower) {
    const char *digits = letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace base

#endif
