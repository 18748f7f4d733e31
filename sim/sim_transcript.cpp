#include "sim_transcript.h"

#include "sim_crypto.h"
#include "sim_lock.h"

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
    if (size - secret <= kMaskedWholeUpTo)
        shown.hex += std::string((size - secret) * 2, '*');
    else
        shown.omitted = size - secret;
    return shown;
}

std::string transcript_line(const TranscriptEntry &entry) {
    // Made an object at once: a null value that becomes one on its first key
    // is left broken when that allocation fails.
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["seq"] = entry.seq;
    line["link"] = entry.link == LinkKind::hid ? "hid" : "usb";
    line["class"] = entry.command ? nlohmann::ordered_json(hex_word(entry.command->cls, 2)) : nullptr;
    line["code"] = entry.command ? nlohmann::ordered_json(hex_word(entry.command->code, 2)) : nullptr;
    line["enc"] = entry.encrypted;
    line["status"] = entry.status ? nlohmann::ordered_json(hex_word(*entry.status, 4)) : nullptr;
    if (entry.record) {
        line["opcode"] = hex_word(entry.record->opcode, 2);
        line["flag"] = hex_word(entry.record->flag, 2);
        line["data_length"] = entry.record->data_length;
        const ShownPayload &payload = entry.record->payload;
        line["payload"] = payload.hex;
        if (payload.omitted != 0)
            line["omitted"] = payload.omitted;
        if (payload.omitted_sha256)
            line["omitted_sha256"] = *payload.omitted_sha256;
    }
    if (entry.fault != nullptr)
        line["fault"] = entry.fault;
    if (entry.replay_of)
        line["replay_of"] = *entry.replay_of;
    return line.dump(-1, ' ', true);
}

} // namespace vksim
