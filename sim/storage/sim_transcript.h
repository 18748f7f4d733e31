// The record of every request frame a lock received: one JSON object per
// line, kept in the lock's database within a limit in bytes.
#ifndef VELKOR_SIM_TRANSCRIPT_H
#define VELKOR_SIM_TRANSCRIPT_H

#include "sim/sim_state.h"

#include <optional>
#include <string>

namespace vksim {

class Lock;

// A command record's payload as the transcript shows it (transcript_payload).
struct ShownPayload {
    std::string hex;                           // what is shown: hex, secrets as "**" per byte
    size_t omitted = 0;                        // bytes left out at the end
    std::optional<std::string> omitted_sha256; // the start of their SHA-256, unless they are secret
};

struct TranscriptEntry {
    struct Command {
        uint8_t cls = 0;
        uint8_t code = 0;
    };
    struct Record {
        uint8_t opcode = 0;
        uint8_t flag = 0;
        uint16_t data_length = 0; // as the record states it
        ShownPayload payload;
    };
    uint64_t seq = 0;
    LinkKind link = LinkKind::usb;
    std::optional<Command> command; // absent when the frame could not be read
    bool encrypted = false;
    std::optional<uint16_t> status; // absent when the lock gave no reply
    std::optional<Record> record;
    const char *fault = nullptr;       // the injected fault that shaped the reply, if any
    std::optional<uint64_t> replay_of; // a repeated request answered from the stored reply
};

// The entry as one JSON line of ASCII (no newline).
std::string transcript_line(const TranscriptEntry &entry);

// A command record's payload as the transcript shows it: in hex, a long one
// (a data file's contents, data for a key operation) only its first 40 bytes
// and the rest as a count and the start of its SHA-256; every byte that holds
// a PIN, a seed or key-file contents masked ("**" each, or left out with only
// its count when there are many). The hex stays a prefix of the payload, for
// programs that read it. The lock's file table tells key files apart.
ShownPayload transcript_payload(const Lock &lock, uint8_t opcode, const uint8_t *payload, size_t size);

} // namespace vksim

#endif
