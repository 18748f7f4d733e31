// The file commands of the resident program: names by index, information,
// creation, deletion, reads and writes. Who may do what is in README.md.
#include "firmware/sim_commands.h"

#include <cstring>
#include <ctime>

namespace vksim {

namespace {

// A name-by-index request carries only a 16-bit index.
constexpr size_t kIndexSize = 2;
// Layout: the name field, a type byte, an unused byte, a 16-bit access, a 32-bit size and a 32-bit
// time.
constexpr size_t kCreateSize = kMaxFileName + 12;    // name, type, 0, access, size, time
// A 32-bit offset, a 16-bit length, two unused bytes, then the name field at byte 8.
constexpr size_t kTransferHeader = 8 + kMaxFileName; // offset, length, 0, name
// A read or write moves 1 to 1900 bytes per command.
constexpr size_t kMaxChunk = 1900;
// Twelve bytes of fields then the name, zero-padded; with a 16-byte name the last byte is still
// zero.
constexpr size_t kInfoSize = 29;
// Access values a file may carry; create_file refuses anything above kReadWrite, and access 0
// leaves a file to the developer alone.
constexpr uint16_t kReadOnly = 1;
constexpr uint16_t kReadWrite = 2;

bool developer(const Lock &lock) {
    return lock.session().verified_pin == kLevelDeveloper;
}

// Every file command needs a verified PIN; creating and deleting the developer's.
uint16_t check_level(const Lock &lock, uint8_t needed) {
    // Levels are ordered, so a developer session passes every user-level check.
    return lock.session().verified_pin >= needed ? kStatusOk : kProgramPrivilege;
}

// A name sent alone: its bytes, closed by a zero unless it fills all 16.
uint16_t name_alone(const CommandRecord &record, std::string &name) {
    // Takes 1 to kMaxFileName+1 bytes and stops the name at the first zero; a payload that begins
    // with zero, or is kMaxFileName+1 bytes with no zero, gives kProgramParam.
    if (record.payload_size == 0 || record.payload_size > kMaxFileName + 1) {
        return kProgramDataLength;
    }
    const auto *text = reinterpret_cast<const char *>(record.payload);
    name.assign(text, strnlen(text, record.payload_size));
    return name.empty() || name.size() > kMaxFileName ? kProgramParam : kStatusOk;
}

// Key files never leave the lock, and executables are the lock's own.
uint16_t may_read(const Lock &lock, const FileInfo &file) {
    // Only data files are readable, even for the developer; others then need access 1 or 2.
    if (file.type != kDataFile) {
        return kProgramFilePrivilege;
    }
    return developer(lock) || file.access == kReadOnly || file.access == kReadWrite ? kStatusOk
                                                                                    : kProgramFilePrivilege;
}

// Key files are writable only by the developer; anyone else may write a data file only with
// read-write access.
uint16_t may_write(const Lock &lock, const FileInfo &file) {
    if (file.type != kDataFile && file.type != kKeyFile) {
        return kProgramFilePrivilege;
    }
    if (developer(lock)) {
        return kStatusOk;
    }
    return file.type == kDataFile && file.access == kReadWrite ? kStatusOk : kProgramFilePrivilege;
}

// The head of a read (0x33) or write (0x34): offset, length, 0, name; a write
// carries the data behind it.
struct Transfer {
    uint32_t offset = 0;
    size_t length = 0;
    std::string name;
    const uint8_t *data = nullptr;
};

// The payload must be exactly the header for a read and the header plus `length` bytes for a
// write; e.g. a 100-byte write is kTransferHeader + 100 bytes. Zero or over 1900 is refused before
// the name is read.
uint16_t parse_transfer(const CommandRecord &record, bool carries_data, Transfer &transfer) {
    if (record.payload_size < kTransferHeader) {
        return kProgramDataLength;
    }
    transfer.offset = get_u32(record.payload);
    transfer.length = get_u16(record.payload + 4);
    const size_t expected = kTransferHeader + (carries_data ? transfer.length : 0);
    if (record.payload_size != expected || transfer.length == 0 || transfer.length > kMaxChunk) {
        return kProgramDataLength;
    }
    transfer.name = name_in_field(record.payload + 8);
    // For a read this points just past the payload and is never used.
    transfer.data = record.payload + kTransferHeader;
    return transfer.name.empty() ? kProgramParam : kStatusOk;
}

bool within(const FileInfo &file, const Transfer &transfer) {
    // Widened to 64 bits so the sum cannot wrap; e.g. offset 0xFFFFFF00 with length 0x200 on a
    // 4096-byte file is refused instead of wrapping to 0x100.
    return static_cast<uint64_t>(transfer.offset) + transfer.length <= file.size;
}

uint32_t now() {
    // Seconds from the host clock cut to 32 bits; write_file stamps this as the file's time.
    return static_cast<uint32_t>(std::time(nullptr));
}

} // namespace

// A listing asks indexes from zero upward until kBlockFileNotFound; each answer is the name and
// one zero byte.
uint16_t file_name_at(const Lock &lock, const CommandRecord &record, Bytes &reply) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    if (record.payload_size != kIndexSize) {
        return kProgramDataLength;
    }
    if (const uint16_t status = check_level(lock, kLevelUser)) {
        return status;
    }
    const std::optional<FileInfo> file = lock.file_at(get_u16(record.payload));
    if (!file) {
        return kBlockFileNotFound; // the end of a listing
    }
    ByteWriter w(reply);
    w.bytes(file->name.data(), file->name.size());
    w.u8(0);
    return kStatusOk;
}

uint16_t file_info(const Lock &lock, const CommandRecord &record, Bytes &reply) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    std::string name;
    if (const uint16_t status = name_alone(record, name)) {
        return status;
    }
    if (const uint16_t status = check_level(lock, kLevelUser)) {
        return status;
    }
    const std::optional<FileInfo> file = lock.find_file(name);
    if (!file) {
        return kBlockFileNotFound;
    }
    ByteWriter w(reply);
    // Layout: a zero byte, type, access, size, time, name, then zero padding to kInfoSize.
    w.u8(0);
    w.u8(file->type);
    w.u16(file->access);
    w.u32(file->size);
    w.u32(file->time);
    w.bytes(file->name.data(), file->name.size());
    reply.resize(kInfoSize, 0);
    return kStatusOk;
}

uint16_t create_file(Lock &lock, const CommandRecord &record) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    if (record.payload_size != kCreateSize) {
        return kProgramDataLength;
    }
    if (const uint16_t status = check_level(lock, kLevelDeveloper)) {
        return status;
    }
    const std::string name = name_in_field(record.payload);
    const uint8_t type = record.payload[kMaxFileName];
    const uint16_t access = get_u16(record.payload + kMaxFileName + 2);
    const uint32_t size = get_u32(record.payload + kMaxFileName + 4);
    const uint32_t time = get_u32(record.payload + kMaxFileName + 8);
    // Executables come with the lock's programs, never through this command.
    if (type != kDataFile && type != kKeyFile) {
        return kProgramFileType;
    }
    // An empty name or an access above kReadWrite is refused.
    if (name.empty() || access > kReadWrite) {
        return kProgramParam;
    }
    // A duplicate name is a file-system word, answered in the reply block.
    if (lock.find_file(name)) {
        return kBlockFileExists;
    }
    // Both the file count and the free bytes must allow it, and the whole size is reserved at
    // once; e.g. capacity 8192 with 8000 used refuses a 200-byte file.
    if (lock.file_count() >= kMaxFiles || size > lock.capacity() - lock.used_capacity()) {
        return kBlockNoSpace;
    }
    // Arguments run time before size, the reverse of their order in the payload.
    lock.create_file(name, type, access, time, size);
    return kStatusOk;
}

uint16_t delete_file(Lock &lock, const CommandRecord &record) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    std::string name;
    if (const uint16_t status = name_alone(record, name)) {
        return status;
    }
    if (const uint16_t status = check_level(lock, kLevelDeveloper)) {
        return status;
    }
    const std::optional<FileInfo> file = lock.find_file(name);
    if (!file) {
        return kBlockFileNotFound;
    }
    lock.delete_file(*file); // the store overwrites what it held
    return kStatusOk;
}

uint16_t read_file(const Lock &lock, const CommandRecord &record, Bytes &reply) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    Transfer transfer;
    if (const uint16_t status = parse_transfer(record, false, transfer)) {
        return status;
    }
    if (const uint16_t status = check_level(lock, kLevelUser)) {
        return status;
    }
    // A missing file gives a block word; permission and range are checked only after it is found.
    const std::optional<FileInfo> file = lock.find_file(transfer.name);
    if (!file) {
        return kBlockFileNotFound;
    }
    if (const uint16_t status = may_read(lock, *file)) {
        return status;
    }
    if (!within(*file, transfer)) {
        return kProgramFileRange;
    }
    lock.read_file(*file, transfer.offset, transfer.length, reply);
    return kStatusOk;
}

uint16_t write_file(Lock &lock, const CommandRecord &record) {
    if (record.flag != 0) {
        return kProgramFlag;
    }
    Transfer transfer;
    if (const uint16_t status = parse_transfer(record, true, transfer)) {
        return status;
    }
    if (const uint16_t status = check_level(lock, kLevelUser)) {
        return status;
    }
    const std::optional<FileInfo> file = lock.find_file(transfer.name);
    if (!file) {
        return kBlockFileNotFound;
    }
    if (const uint16_t status = may_write(lock, *file)) {
        return status;
    }
    // A file keeps the size it was created with.
    if (!within(*file, transfer)) {
        return kProgramFileRange;
    }
    // Each write stamps the file with the current host time.
    lock.write_file(*file, transfer.offset, transfer.data, transfer.length, now());
    return kStatusOk;
}

} // namespace vksim
