#include "storage/sim_transcript.h"

#include "firmware/sim_crypto.h"
#include "firmware/sim_lock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace vksim {

namespace {

enum Opcode : uint8_t { kVerifyPin = 0x21, kChangePin = 0x22, kSetPid = 0x2F, kWriteFile = 0x34 };
constexpr size_t kFileNameField = 16;
constexpr size_t kWriteFileHeader = 8 + kFileNameField; // offset, length, 0, name
// Shown whole up to this many bytes; past it, the first kShownBytes and a digest of the rest.
constexpr size_t kWholeUpTo = 64;
constexpr size_t kShownBytes = 40;
constexpr size_t kShownDigest = 8;
constexpr size_t kMaskedWholeUpTo = 64; // both developer PINs of a change still show as stars

bool is_key_file(const Lock &lock, const uint8_t *name_field) {
    const size_t length = strnlen(reinterpret_cast<const char *>(name_field), kFileNameField);
    const std::optional<FileInfo> file =
        lock.find_file(std::string(reinterpret_cast<const char *>(name_field), length));
    return file && file->type == kKeyFile;
}

// Where the secret part of a payload starts; `size` when there is none.
size_t secret_offset(const Lock &lock, uint8_t opcode, const uint8_t *payload, size_t size) {
    switch (opcode) {
    case kVerifyPin: // the PIN
        return 0;
    case kChangePin: // retry limit, then both PINs
        return std::min<size_t>(2, size);
    case kSetPid: // time, then the seed
        return std::min<size_t>(4, size);
    case kWriteFile: // header and name, then the file's bytes
        return size >= kWriteFileHeader && is_key_file(lock, payload + 8) ? kWriteFileHeader : size;
    default:
        return size;
    }
}

std::string hex_word(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

} // namespace

ShownPayload transcript_payload(const Lock &lock, uint8_t opcode, const uint8_t *payload, size_t size) {
    const size_t secret = secret_offset(lock, opcode, payload, size);
    ShownPayload shown;
    if (secret > kWholeUpTo) {
        shown.hex = to_hex(payload, kShownBytes);
        shown.omitted = size - kShownBytes;
        if (secret == size) {
            const Sha256Digest digest = sha256(payload + kShownBytes, shown.omitted);
            shown.omitted_sha256 = to_hex(digest.data(), kShownDigest);
        }
        return shown;
    }
    shown.hex = to_hex(payload, secret);
    if (size - secret <= kMaskedWholeUpTo) {
        shown.hex += std::string((size - secret) * 2, '*');
    } else {
        shown.omitted = size - secret;
    }
    return shown;
}

std::string transcript_line(const TranscriptEntry &entry) {
    // Written member by member, each value through the JSON library: a JSON
    // object would allocate while it is destroyed, and a call into the lock
    // must not end the process when memory runs out.
    using Value = nlohmann::ordered_json;
    std::string line = "{";
    const auto member = [&line](const char *key, const Value &value) {
        if (line.size() > 1) {
            line += ',';
        }
        line += '"';
        line += key;
        line += "\":";
        line += value.dump(-1, ' ', true);
    };
    member("seq", entry.seq);
    member("link", entry.link == LinkKind::hid ? "hid" : "usb");
    member("class", entry.command ? Value(hex_word(entry.command->cls, 2)) : Value(nullptr));
    member("code", entry.command ? Value(hex_word(entry.command->code, 2)) : Value(nullptr));
    member("enc", entry.encrypted);
    member("status", entry.status ? Value(hex_word(*entry.status, 4)) : Value(nullptr));
    if (entry.record) {
        member("opcode", hex_word(entry.record->opcode, 2));
        member("flag", hex_word(entry.record->flag, 2));
        member("data_length", entry.record->data_length);
        const ShownPayload &payload = entry.record->payload;
        member("payload", payload.hex);
        if (payload.omitted != 0) {
            member("omitted", payload.omitted);
        }
        if (payload.omitted_sha256) {
            member("omitted_sha256", *payload.omitted_sha256);
        }
    }
    if (entry.fault != nullptr) {
        member("fault", entry.fault);
    }
    if (entry.replay_of) {
        member("replay_of", *entry.replay_of);
    }
    line += '}';
    return line;
}

} // namespace vksim
