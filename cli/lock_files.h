#ifndef VELKOR_CLI_LOCK_FILES_H
#define VELKOR_CLI_LOCK_FILES_H

#include "lockapi/vk_api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Secret;

// A file name the lock takes: 1 to 16 bytes, no zero byte.
bool fileNameFits(const std::string &name);

// The name in a record: at most 16 bytes, whether or not the lock ended it with a zero.
std::string fileNameOf(const st_vk_lock_file_info &info);

const char *fileTypeName(uint8_t type);  // "data", "executable", "key", "unknown"
const char *accessName(uint16_t access); // "none", "readonly", "readwrite", "unknown"
std::optional<uint16_t> accessNamed(const std::string &name);

nlohmann::ordered_json fileJson(const st_vk_lock_file_info &info);

// The lock's files in its order; 0 or the listing's status.
uint32_t listFiles(uint32_t handle, std::vector<st_vk_lock_file_info> &files);

// The file of exactly this name, or nullptr.
const st_vk_lock_file_info *findFile(const std::vector<st_vk_lock_file_info> &files, const std::string &name);
// Whether a file has this name in any letter case: the file page refuses such names, since
// programs that look files up without regard to case would take one for the other.
bool nameTaken(const std::vector<st_vk_lock_file_info> &files, const std::string &name);

// Creates a data file; 0 or the lock's status.
uint32_t createDataFile(uint32_t handle, const std::string &name, uint16_t access, uint32_t size);

// Reads `length` bytes from `offset` in pieces of at most 64 KiB, appending as they come, so a size
// the lock claims never decides how much is allocated ahead.
uint32_t readFileBytes(uint32_t handle, const std::string &name, uint32_t offset, uint32_t length,
                       std::vector<uint8_t> &data);

// Imports a key file as the file page does: created with the key's size and no user access, then
// written; a key that cannot be written is removed again, so a failed import leaves the lock as it
// was. 0 or the first failing status.
uint32_t importKeyFile(uint32_t handle, const std::string &name, const Secret &key);

#endif
