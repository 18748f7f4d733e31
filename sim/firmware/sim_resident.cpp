#include "firmware/sim_resident.h"

#include "firmware/sim_commands.h"
#include "firmware/sim_status.h"

#include <cstring>

namespace vksim {

namespace {

constexpr size_t kProgramNameSize = 16;
const char kEntryProgram[kProgramNameSize] = "entry.qxx"; // zero-padded, as it travels
const char kRootTarget[8] = "root";
constexpr uint32_t kEntryType = 30;
constexpr size_t kRecordHeader = 8;

Bytes reply_record(uint32_t echo, uint16_t status, const Bytes &data) {
    Bytes reply;
    ByteWriter w(reply);
    w.u32(echo);
    w.u16(status);
    w.u16(static_cast<uint16_t>(data.size()));
    w.bytes(data);
    return reply;
}

// What the program answers to one record: a reply record, or a word of the
// file system in the reply block's code.
struct ProgramAnswer {
    uint16_t block_code = kStatusOk;
    Bytes record;
};

ProgramAnswer run_record(Lock &lock, const Sender &sender, const uint8_t *data, size_t size,
                         std::optional<TranscriptEntry::Record> &seen) {
    if (size < kRecordHeader) {
        return {kStatusOk, reply_record(0, kProgramDataLength, Bytes())};
    }
    CommandRecord record;
    ByteReader r(data, size);
    record.entry_type = r.u32();
    record.opcode = r.u8();
    record.flag = r.u8();
    record.data_length = r.u16();
    record.payload = data + kRecordHeader;
    record.payload_size = size - kRecordHeader;
    record.sender = sender;
    seen =
        TranscriptEntry::Record{record.opcode, record.flag, record.data_length,
                                transcript_payload(lock, record.opcode, record.payload, record.payload_size)};

    Bytes reply_data;
    uint16_t status;
    if (record.entry_type != kEntryType) {
        status = kProgramEntryType;
    } else if (record.data_length != record.payload_size) {
        status = kProgramDataLength;
    } else {
        status = run_command(lock, record, reply_data);
    }
    ProgramAnswer answer;
    if (is_block_word(status)) {
        answer.block_code = status;
    } else {
        answer.record = reply_record(record.entry_type, status, reply_data);
    }
    wipe(reply_data);
    return answer;
}

// A reply block: the program's status word and its fields.
Bytes reply_block(uint16_t code, const Bytes *field) {
    Bytes block;
    ByteWriter w(block);
    w.u16(code);
    w.u16(field != nullptr ? 1 : 0);
    if (field != nullptr) {
        w.u16(static_cast<uint16_t>(field->size()));
        w.bytes(*field);
    }
    return block;
}

Bytes run_entry_program(Lock &lock, const Sender &sender, const uint8_t *data, size_t size,
                        std::optional<TranscriptEntry::Record> &seen) {
    ByteReader r(data, size);
    const uint16_t code = r.u16();
    const uint16_t count = r.u16();
    const size_t target_size = r.u16();
    const uint8_t *target = r.take(target_size);
    const size_t record_size = r.u16();
    const uint8_t *record = r.take(record_size);
    if (!r.at_end() || code != 0 || count != 2 || target_size != sizeof kRootTarget ||
        std::memcmp(target, kRootTarget, sizeof kRootTarget) != 0) {
        return reply_block(kStatusBadParameter, nullptr);
    }
    ProgramAnswer answer = run_record(lock, sender, record, record_size, seen);
    if (answer.block_code != kStatusOk) {
        return reply_block(answer.block_code, nullptr);
    }
    Bytes block = reply_block(kStatusOk, &answer.record);
    wipe(answer.record);
    return block;
}

} // namespace

uint16_t execute(Lock &lock, const Sender &sender, const uint8_t *payload, size_t size, Bytes &out,
                 std::optional<TranscriptEntry::Record> &record) {
    if (size < 4 + kProgramNameSize || size - 4 - kProgramNameSize > kMaxExecuteData) {
        return kStatusBadDataLength;
    }
    if (std::memcmp(payload + 4, kEntryProgram, kProgramNameSize) != 0) {
        return kStatusProgramNotFound;
    }
    const size_t header = 4 + kProgramNameSize;
    out = run_entry_program(lock, sender, payload + header, size - header, record);
    return kStatusOk;
}

} // namespace vksim
