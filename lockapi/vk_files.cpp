// Files on a lock: the listing, information records, creation, deletion,
// and reads and writes in pieces of VK_PIECE_BYTES.
#include "base/guarded.h"
#include "base/little_endian.h"
#include "base/vk_status.h"
#include "command.h"
#include "file_name.h"
#include "handle_table.h"
#include "lockapi/vk_api.h"
#include "payload.h"

#include <array>
#include <cstring>
#include <ctime>

namespace {

using namespace vk;

// Eight bytes of u32 offset, u16 piece length and u16 zero, then the name in its fixed
// kMaxFileName field; a write adds the piece after it.
constexpr size_t kTransferHeader = 8 + kMaxFileName; // offset, length, 0, name
// Name field, u8 type, u8 zero, u16 access, u32 size and u32 time: kMaxFileName + 1 + 1 + 2 + 4 +
// 4.
constexpr size_t kCreateSize = kMaxFileName + 12;    // name, type, 0, access, size, time
constexpr uint32_t kInfoSize = sizeof(st_vk_lock_file_info);
constexpr uint32_t kListedNameSize = 17;

// A name as the listing brings it, with a terminator of our own behind its 17
// bytes in case the lock's is missing.
using ListedName = std::array<char, kListedNameSize + 1>;

// The index goes out as two little-endian bytes; the reply is given 17 bytes of room, so the
// name's eighteenth byte keeps the zero from its initialisation.
uint32_t name_at(const HandleUse &use, uint16_t index, ListedName &name) {
    uint8_t payload[2];
    base::storeLe16(payload, index);
    return send_command(use, kOpFileNameAt, 0, payload, sizeof payload, name.data(), kListedNameSize);
}

uint32_t get_file_info(const HandleUse &use, const char *name, size_t name_length,
                       st_vk_lock_file_info *info) {
    // name_alone writes at most kMaxFileName bytes: a shorter name plus its zero, or a full-length
    // name with none.
    Payload payload(kMaxFileName);
    payload.name_alone(name, name_length);
    std::array<uint8_t, kInfoSize> record{};
    uint32_t length = 0;
    const uint32_t status =
        send_command(use, kOpFileInfo, 0, payload.data(), payload.size(), record.data(), kInfoSize, &length);
    if (status != VK_SUCCESS) {
        return status;
    }
    // A short record would leave fields of the caller's to chance.
    if (length != kInfoSize) {
        return VK_ERROR_RET_DATA_FORMAT;
    }
    std::memcpy(info, record.data(), kInfoSize);
    // The name is ended inside the record's own array whatever the lock sent, before the caller
    // reads it as a string.
    info->name[kMaxFileName] = '\0';
    return VK_SUCCESS;
}

uint32_t list_files(const HandleUse &use, st_vk_lock_file_info *infos, uint32_t capacity, uint32_t *count) {
    // One name more than a listing holds: only the index past the 64th tells
    // a lock of 64 files from one of more, which counts as 65.
    std::array<ListedName, VK_MAX_LISTED_FILES + 1> names{};
    uint32_t found = 0;
    // Names are asked by index from 0 until the lock answers VK_ERROR_FILE_NOT_FOUND or the array
    // is full; with three files, indexes 0 to 2 succeed, index 3 is not found and found is 3.
    while (found < names.size()) {
        const uint32_t status = name_at(use, static_cast<uint16_t>(found), names[found]);
        if (status == VK_ERROR_FILE_NOT_FOUND) {
            break;
        }
        if (status != VK_SUCCESS) {
            return status;
        }
        ++found;
    }
    *count = found;
    // *count is set even when this fails, so a caller learns the real number: with 12 files and
    // capacity 10 it gets 12, VK_ERROR_FILE_COUNT_MAX and no records.
    if (found > VK_MAX_LISTED_FILES || (infos != nullptr && found > capacity)) {
        return VK_ERROR_FILE_COUNT_MAX;
    }
    // With no records asked for, the count alone is the answer, for up to 64 files; 65 was already
    // refused above.
    if (infos == nullptr) {
        return VK_SUCCESS;
    }
    for (uint32_t i = 0; i < found; ++i) {
        // A listed name is checked as a caller's would be; one that fails stops the listing with
        // VK_ERROR_FILE_NAME_LEN.
        const size_t name_length = checked_name_length(names[i].data());
        if (name_length == 0) {
            return VK_ERROR_FILE_NAME_LEN;
        }
        // Records are filled in listing order, one info command each; on a failure the earlier
        // ones stay filled.
        if (const uint32_t status = get_file_info(use, names[i].data(), name_length, &infos[i])) {
            return status;
        }
    }
    return VK_SUCCESS;
}

uint32_t create_file(const HandleUse &use, const st_vk_lock_file_info &info) {
    Payload payload(kCreateSize);
    // The whole name array of info goes out rather than a checked length, so whatever follows the
    // caller's name within it is sent as well.
    payload.bytes(info.name, kMaxFileName)
        .u8(info.type)
        .u8(0)
        .u16(info.access)
        .u32(info.size)
        .u32(static_cast<uint32_t>(std::time(nullptr)));
    return send_command(use, kOpCreateFile, 0, payload.data(), payload.size(), nullptr, 0);
}

uint32_t delete_file(const HandleUse &use, const char *name, size_t name_length) {
    Payload payload(kMaxFileName);
    payload.name_alone(name, name_length);
    return send_command(use, kOpDeleteFile, 0, payload.data(), payload.size(), nullptr, 0);
}

// The head of a read or write of one piece.
void lay_transfer(Payload &payload, uint32_t offset, uint32_t chunk, const char *name, size_t name_length) {
    payload.u32(offset).u16(static_cast<uint16_t>(chunk)).u16(0).name_field(name, name_length);
}

// No other command comes between the pieces: they go over one held handle.
uint32_t read_file(const HandleUse &use, const char *name, size_t name_length, uint32_t offset,
                   uint32_t length, uint8_t *buffer) {
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = vk_piece_length(done, length);
        // A read's payload is the header alone, so its room is reserved at kTransferHeader; a new
        // payload per piece keeps Payload's reservation assertion true.
        Payload payload(kTransferHeader);
        // The piece's offset is the transfer's start plus what is done so far: offset 100 with 300
        // bytes done gives 400.
        lay_transfer(payload, offset + done, chunk, name, name_length);
        uint32_t received = 0;
        const uint32_t status = send_command(use, kOpReadFile, 0, payload.data(), payload.size(),
                                             buffer + done, chunk, &received);
        if (status != VK_SUCCESS) {
            return status;
        }
        // A short piece ends the read with VK_ERROR_DATA_LENGTH; the pieces before it are already
        // in the caller's buffer.
        if (received != chunk) {
            return VK_ERROR_DATA_LENGTH;
        }
        done += chunk;
    }
    return VK_SUCCESS;
}

uint32_t write_file(const HandleUse &use, const char *name, size_t name_length, uint32_t offset,
                    uint32_t length, const uint8_t *data) {
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = vk_piece_length(done, length);
        // Room is reserved for the header and this piece together, as Payload asserts that nothing
        // goes past its reservation.
        Payload payload(kTransferHeader + chunk);
        lay_transfer(payload, offset + done, chunk, name, name_length);
        payload.bytes(data + done, chunk);
        if (const uint32_t status =
                send_command(use, kOpWriteFile, 0, payload.data(), payload.size(), nullptr, 0)) {
            return status;
        }
        done += chunk;
    }
    return VK_SUCCESS;
}

// Offsets travel as u32: a range past 4 GiB would wrap onto the file's start.
bool range_fits(uint32_t offset, uint32_t length) {
    // The sum is taken in 64 bits: offset 0xFFFFFF00 with length 0x100 ends exactly at 4 GiB and
    // passes, while length 0x101 fails.
    return static_cast<uint64_t>(offset) + length <= UINT32_MAX + uint64_t{1};
}

} // namespace

extern "C" uint32_t vk_list_files(uint32_t handle, st_vk_lock_file_info *infos, uint32_t capacity,
                                  uint32_t *count) {
    // Counting needs no room: vk_list_files(h, NULL, 0, &n).
    if (handle == 0 || (infos != nullptr && capacity == 0) || count == nullptr) {
        return VK_ERROR_PARAM;
    }
    *count = 0;
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle,
                           [&](const HandleUse &use) { return list_files(use, infos, capacity, count); });
    });
}

extern "C" uint32_t vk_get_file_info(uint32_t handle, const char *name, st_vk_lock_file_info *info) {
    if (handle == 0 || name == nullptr || info == nullptr) {
        return VK_ERROR_PARAM;
    }
    // The name is checked before the handle is used, so a bad name is reported without any
    // command.
    const size_t name_length = checked_name_length(name);
    if (name_length == 0) {
        return VK_ERROR_FILE_NAME_LEN;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle,
                           [&](const HandleUse &use) { return get_file_info(use, name, name_length, info); });
    });
}

extern "C" uint32_t vk_create_file(uint32_t handle, const st_vk_lock_file_info *info) {
    if (handle == 0 || info == nullptr) {
        return VK_ERROR_PARAM;
    }
    // Only type and access are checked here; the name array goes to the lock as it stands.
    if ((info->type != VK_FILE_DATA && info->type != VK_FILE_KEY) || info->access > VK_ACCESS_READ_WRITE) {
        return VK_ERROR_PARAM;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) { return create_file(use, *info); });
    });
}

extern "C" uint32_t vk_delete_file(uint32_t handle, const char *name) {
    if (handle == 0 || name == nullptr) {
        return VK_ERROR_PARAM;
    }
    const size_t name_length = checked_name_length(name);
    if (name_length == 0) {
        return VK_ERROR_FILE_NAME_LEN;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) { return delete_file(use, name, name_length); });
    });
}

extern "C" uint32_t vk_read_file(uint32_t handle, const char *name, uint32_t offset, uint32_t length,
                                 void *buffer) {
    // A zero length is VK_ERROR_PARAM here, while vk_write_file reports it as
    // VK_ERROR_DATA_LENGTH.
    if (handle == 0 || name == nullptr || buffer == nullptr || length == 0) {
        return VK_ERROR_PARAM;
    }
    const size_t name_length = checked_name_length(name);
    if (name_length == 0) {
        return VK_ERROR_FILE_NAME_LEN;
    }
    if (!range_fits(offset, length)) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return read_file(use, name, name_length, offset, length, static_cast<uint8_t *>(buffer));
        });
    });
}

extern "C" uint32_t vk_write_file(uint32_t handle, const char *name, uint32_t offset, uint32_t length,
                                  const void *data) {
    if (handle == 0 || name == nullptr || data == nullptr) {
        return VK_ERROR_PARAM;
    }
    const size_t name_length = checked_name_length(name);
    if (name_length == 0) {
        return VK_ERROR_FILE_NAME_LEN;
    }
    if (length == 0 || !range_fits(offset, length)) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return write_file(use, name, name_length, offset, length, static_cast<const uint8_t *>(data));
        });
    });
}
