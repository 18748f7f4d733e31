#include "sim_files.h"

#include <algorithm>
#include <cstring>

namespace vksim {

std::string name_in_field(const uint8_t *field) {
    const auto *text = reinterpret_cast<const char *>(field);
    return std::string(text, strnlen(text, kMaxFileName));
}

const LockFileEntry *find_file(const FileSystem &fs, const std::string &name) {
    const auto found = std::find_if(fs.files.begin(), fs.files.end(),
                                    [&](const LockFileEntry &file) { return file.name == name; });
    return found != fs.files.end() ? &*found : nullptr;
}

LockFileEntry *find_file(FileSystem &fs, const std::string &name) {
    return const_cast<LockFileEntry *>(find_file(static_cast<const FileSystem &>(fs), name));
}

} // namespace vksim
