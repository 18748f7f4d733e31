#ifndef VELKOR_CLI_TEXT_FORMATS_H
#define VELKOR_CLI_TEXT_FORMATS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Numbers as users and manifests write them: decimal or 0x hexadecimal, nothing else (no sign,
// no spaces, no suffix). Empty when the text is not such a number or not within 32 bits.
std::optional<uint32_t> parseNumber(const std::string &text);

// Bytes from hexadecimal text (either case, even length, no separators); empty on anything else.
std::optional<std::vector<uint8_t>> parseHex(const std::string &text);

// A lock's serial: its 16 identifier bytes as 32 upper-case hexadecimal digits.
std::string serialText(const uint8_t (&deviceId)[16]);

// "0x00C0FFEE"
std::string pidText(uint32_t pid);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool validUtf8(const std::string &text);

// Text from a lock made safe for a terminal line: control characters, backslashes and bytes that
// are not UTF-8 as \xNN (a backslash as \\), the rest as it is.
std::string escapedText(const std::string &text);

// Seconds since 1970 as "2024-05-01T12:00:00Z".
std::string utcTimeText(uint32_t secondsSince1970);

#endif
