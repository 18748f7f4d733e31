// The record of every request frame a lock received: one JSON object per
// line, kept in the lock's transcript file (the last kTranscriptLimit lines).
#ifndef VELKOR_SIM_TRANSCRIPT_H
#define VELKOR_SIM_TRANSCRIPT_H

#include "sim_state.h"

#include <optional>
#include <string>

namespace vksim {

constexpr uint32_t kTranscriptLimit = 100000;

enum class LinkKind : uint8_t { hid, usb };

struct TranscriptEntry {
    struct Command {
        uint8_t cls = 0;
        uint8_t code = 0;
    };
    struct Record {
        uint8_t opcode = 0;
        uint8_t flag = 0;
        uint16_t data_length = 0; // as the record states it
        std::string payload_hex;  // as it came, secrets masked
    };
    uint64_t seq = 0;
    LinkKind link = LinkKind::usb;
    std::optional<Command> command; // absent when the frame could not be read
    bool encrypted = false;
    std::optional<uint16_t> status; // absent when the lock gave no reply
    std::optional<Record> record;
    const char *fault = nullptr; // the injected fault that shaped the reply, if any
};

// The entry as one JSON line (no newline), secrets in the payload masked.
std::string transcript_line(const TranscriptEntry &entry);

// A command record's payload in hex, every byte that holds a PIN, a seed or
// key-file contents shown as "**" (the file system tells key files apart).
std::string masked_payload_hex(const FileSystem &fs, uint8_t opcode, const uint8_t *payload, size_t size);

// Appends a line to the transcript file; once the file holds a tenth more than
// `limit` lines it is cut back to the last `limit`. `line_count` tracks the
// number of lines in the file.
bool append_transcript(const std::string &path, const std::string &line, uint32_t &line_count,
                       uint32_t limit);

} // namespace vksim

#endif
