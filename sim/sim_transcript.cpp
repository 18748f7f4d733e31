#include "sim_transcript.h"

#include "sim_json.h"
#include "sim_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vksim {

namespace {

enum Opcode : uint8_t { kVerifyPin = 0x21, kChangePin = 0x22, kSetPid = 0x2F, kWriteFile = 0x34 };
constexpr size_t kFileNameField = 16;
constexpr size_t kWriteFileHeader = 8 + kFileNameField; // offset, length, 0, name

bool is_key_file(const FileSystem &fs, const uint8_t *name_field) {
    const size_t length = strnlen(reinterpret_cast<const char *>(name_field), kFileNameField);
    const std::string name(reinterpret_cast<const char *>(name_field), length);
    return std::any_of(fs.files.begin(), fs.files.end(),
                       [&](const LockFileEntry &file) { return file.type == kKeyFile && file.name == name; });
}

// Where the secret part of a payload starts; `size` when there is none.
size_t secret_offset(const FileSystem &fs, uint8_t opcode, const uint8_t *payload, size_t size) {
    switch (opcode) {
    case kVerifyPin: // the PIN
        return 0;
    case kChangePin: // retry limit, then both PINs
        return std::min<size_t>(2, size);
    case kSetPid: // time, then the seed
        return std::min<size_t>(4, size);
    case kWriteFile: // header and name, then the file's bytes
        return size >= kWriteFileHeader && is_key_file(fs, payload + 8) ? kWriteFileHeader : size;
    default:
        return size;
    }
}

// Keeps the last `keep` lines; the file is replaced whole, which is safe
// because every writer holds the lock file's flock, not this file's.
bool cut_transcript(const std::string &path, uint32_t keep, uint32_t &line_count) {
    std::string text;
    if (!read_whole_file(path, text))
        return false;
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    size_t start = 0;
    for (size_t skip = lines > keep ? lines - keep : 0; skip > 0; --skip)
        start = text.find('\n', start) + 1;
    const std::string temp = path + ".cut";
    {
        UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd.valid() || !write_all(fd.get(), text.data() + start, text.size() - start))
            return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0)
        return false;
    line_count = static_cast<uint32_t>(std::min<size_t>(lines, keep));
    return true;
}

} // namespace

std::string masked_payload_hex(const FileSystem &fs, uint8_t opcode, const uint8_t *payload, size_t size) {
    const size_t secret = secret_offset(fs, opcode, payload, size);
    return to_hex(payload, secret) + std::string((size - secret) * 2, '*');
}

std::string transcript_line(const TranscriptEntry &entry) {
    JsonWriter json;
    json.begin_object();
    json.number("seq", entry.seq);
    json.string("link", entry.link == LinkKind::hid ? "hid" : "usb");
    if (entry.command) {
        json.hex("class", entry.command->cls, 2);
        json.hex("code", entry.command->code, 2);
    } else {
        json.null("class").null("code");
    }
    json.boolean("enc", entry.encrypted);
    if (entry.status)
        json.hex("status", *entry.status, 4);
    else
        json.null("status");
    if (entry.record) {
        json.hex("opcode", entry.record->opcode, 2);
        json.hex("flag", entry.record->flag, 2);
        json.number("data_length", entry.record->data_length);
        json.string("payload", entry.record->payload_hex);
    }
    if (entry.fault != nullptr)
        json.string("fault", entry.fault);
    json.end_object();
    return json.text();
}

bool append_transcript(const std::string &path, const std::string &line, uint32_t &line_count,
                       uint32_t limit) {
    {
        UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
        const std::string text = line + "\n";
        if (!fd.valid() || !write_all(fd.get(), text.data(), text.size()))
            return false;
    }
    ++line_count;
    // Cut back in steps of a tenth, so the cost spreads over many appends.
    if (line_count > limit + limit / 10)
        return cut_transcript(path, limit, line_count);
    return true;
}

} // namespace vksim
