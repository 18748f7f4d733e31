/*
 * Wraps the lock's file calls. It builds the fixed-size file records the lock takes, reads names
 * back out of them, maps type and access codes to the words shown to users, and turns records into
 * JSON. listFiles fills a vector that findFile and nameTaken then search. readFileBytes and
 * importKeyFile each run several lock calls in order and return the first failing status, or 0
 * when all succeed.
 */
#include "lock_files.h"

#include "base/hex_digit.h"
#include "secret.h"
#include "text_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A record's name field holds 16 bytes, with no room kept for a terminator.
constexpr size_t kMaxFileName = 16;
constexpr uint32_t kReadStep = 65536;

st_vk_lock_file_info fileRecord(const std::string &name, uint8_t type, uint16_t access, uint32_t size) {
    // The record is zeroed first, so a name shorter than 16 bytes is followed by zero bytes, and
    // every field not set here is zero.
    st_vk_lock_file_info record{};
    // Longer names are cut to 16 bytes without notice. fileNameFits tells which names pass whole.
    std::memcpy(record.name, name.data(), std::min(name.size(), kMaxFileName));
    record.type = type;
    record.access = access;
    record.size = size;
    return record;
}

bool sameIgnoringCase(const std::string &a, const std::string &b) {
    // Case is folded byte by byte with tolower, so "Key.qms" and "KEY.QMS" match. Names of
    // different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool fileNameFits(const std::string &name) {
    // A zero byte would end the name early, both in the record and when fileNameOf reads it back,
    // so such names are refused.
    return !name.empty() && name.size() <= kMaxFileName && name.find('\0') == std::string::npos;
}

std::string fileNameOf(const st_vk_lock_file_info &info) {
    // strnlen stops at the first zero byte or after 16 bytes, so a full 16-byte name with no
    // terminator is still read whole.
    return std::string(info.name, ::strnlen(info.name, kMaxFileName));
}

const char *fileTypeName(uint8_t type) {
    switch (type) {
    case VK_FILE_DATA:
        return "data";
    case VK_FILE_EXECUTABLE:
        return "executable";
    case VK_FILE_KEY:
        return "key";
    default:
        return "unknown";
    }
}

const char *accessName(uint16_t access) {
    switch (access) {
    case VK_ACCESS_NONE:
        return "none";
    case VK_ACCESS_READ_ONLY:
        return "readonly";
    case VK_ACCESS_READ_WRITE:
        return "readwrite";
    default:
        return "unknown";
    }
}

std::optional<uint16_t> accessNamed(const std::string &name) {
    // This is the inverse of accessName over the three known codes only, so "unknown" or any other
    // word maps to no value.
    constexpr uint16_t kAccesses[] = {VK_ACCESS_NONE, VK_ACCESS_READ_ONLY, VK_ACCESS_READ_WRITE};
    for (const uint16_t access : kAccesses) {
        if (name == accessName(access)) {
            return access;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json fileJson(const st_vk_lock_file_info &info) {
    const std::string name = fileNameOf(info);
    nlohmann::ordered_json json = {{"name", name}};
    // JSON text is UTF-8: such a name is shown with its bytes replaced, and given exactly in hex.
    if (!validUtf8(name)) {
        json["name_hex"] = base::hexText(reinterpret_cast<const uint8_t *>(name.data()), name.size());
    }
    json["type"] = fileTypeName(info.type);
    json["access"] = accessName(info.access);
    json["size"] = info.size;
    json["time"] = utcTimeText(info.time);
    return json;
}

uint32_t listFiles(uint32_t handle, std::vector<st_vk_lock_file_info> &files) {
    // The records are zeroed and the buffer is sized to the most the lock may list. Afterwards it
    // is cut to the count the lock reports, never above that maximum. On a failed listing it is
    // left empty.
    files.assign(VK_MAX_LISTED_FILES, st_vk_lock_file_info{});
    uint32_t count = 0;
    const uint32_t status = vk_list_files(handle, files.data(), VK_MAX_LISTED_FILES, &count);
    files.resize(status == 0 ? std::min<uint32_t>(count, VK_MAX_LISTED_FILES) : 0);
    return status;
}

const st_vk_lock_file_info *findFile(const std::vector<st_vk_lock_file_info> &files,
                                     const std::string &name) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const st_vk_lock_file_info &file) {
        // The match is exact and case-sensitive. nameTaken is the check that ignores case.
        return fileNameOf(file) == name;
    });
    return found != files.end() ? &*found : nullptr;
}

bool nameTaken(const std::vector<st_vk_lock_file_info> &files, const std::string &name) {
    return std::any_of(files.begin(), files.end(), [&](const st_vk_lock_file_info &file) {
        return sameIgnoringCase(fileNameOf(file), name);
    });
}

uint32_t createDataFile(uint32_t handle, const std::string &name, uint16_t access, uint32_t size) {
    const st_vk_lock_file_info record = fileRecord(name, VK_FILE_DATA, access, size);
    return vk_create_file(handle, &record);
}

uint32_t readFileBytes(uint32_t handle, const std::string &name, uint32_t offset, uint32_t length,
                       std::vector<uint8_t> &data) {
    for (uint32_t done = 0; done < length;) {
        // The request is split into pieces. For example, 150000 bytes are read as 65536, 65536 and
        // 18928.
        const uint32_t piece = std::min(kReadStep, length - done);
        const size_t at = data.size();
        data.resize(at + piece);
        if (const uint32_t status =
                vk_read_file(handle, name.c_str(), offset + done, piece, data.data() + at)) {
            // Only the failed piece is dropped. Bytes already in data, from earlier pieces or from
            // before the call, stay.
            data.resize(at);
            return status;
        }
        done += piece;
    }
    return 0;
}

uint32_t importKeyFile(uint32_t handle, const std::string &name, const Secret &key) {
    const auto size = static_cast<uint32_t>(key.size());
    // The file is created at the key's exact size before anything is written. The key then goes in
    // with one write from offset 0.
    const st_vk_lock_file_info record = fileRecord(name, VK_FILE_KEY, VK_ACCESS_NONE, size);
    if (const uint32_t status = vk_create_file(handle, &record)) {
        return status;
    }
    const uint32_t status = vk_write_file(handle, name.c_str(), 0, size, key.data());
    if (status != 0) {
        // The delete's own status is not checked. The write's status is what is returned.
        vk_delete_file(handle, name.c_str());
    }
    return status;
}
