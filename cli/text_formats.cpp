/*
 * Parses numbers and hex bytes from text and formats serials, PIDs, UTC times and byte strings for
 * display, with one UTF-8 sequence checker shared by validUtf8 and escapedText.
 */
#include "text_formats.h"

#include "base/hex_digit.h"

#include <cstdio>
#include <ctime>

std::optional<uint32_t> parseNumber(const std::string &text) {
    // "0x" alone is not taken as hex and then fails as decimal; hex allows 8 digits and decimal
    // 10, summed in 64 bits so 4294967296 is caught by the UINT32_MAX check rather than wrapping.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = hex ? base::hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16u : 10u) + static_cast<uint64_t>(digit);
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<std::vector<uint8_t>> parseHex(const std::string &text) {
    // An odd length fails; an empty string gives an empty vector.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = base::hexDigitValue(text[i]);
        const int low = base::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::string serialText(const uint8_t (&deviceId)[16]) {
    return base::hexText(deviceId, sizeof deviceId, base::HexCase::upper);
}

std::string pidText(uint32_t pid) {
    char text[16];
    // Always eight hex digits, e.g. 255 gives "0x000000FF".
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(pid));
    return text;
}

std::string utcTimeText(uint32_t secondsSince1970) {
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    // ISO 8601 in UTC, e.g. 0 gives "1970-01-01T00:00:00Z".
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t utf8SequenceAt(const std::string &text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t min = 0;
    // C0 and C1 are refused as lead bytes since they only start overlong two-byte forms; F5 and
    // above would exceed U+10FFFF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, min = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, min = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // The lead byte keeps 7 - length payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2 to 4.
    uint32_t code = first & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // Rejects overlong forms such as E0 80 80, which decodes to 0, below the three-byte minimum
    // 0x800, as well as values above U+10FFFF and UTF-16 surrogates.
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

bool validUtf8(const std::string &text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string escapedText(const std::string &text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8SequenceAt(text, at);
        // Backslashes are doubled so escapes stay unambiguous; bad bytes and control characters
        // are escaped one byte at a time, while valid sequences, multibyte ones included, are
        // copied whole.
        if (c == '\\') {
            out += "\\\\";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return out;
}
