// File and key-file names as commands carry them: 1 to 16 single-byte
// characters, in a zero-padded 16-byte field or sent alone.
#ifndef VELKOR_LOCKAPI_FILE_NAME_H
#define VELKOR_LOCKAPI_FILE_NAME_H

#include <cstddef>

namespace vk {

constexpr size_t kMaxFileName = 16;

// The length of a name of 1 to 16 bytes; 0 for an empty or a longer one.
inline size_t checked_name_length(const char *name) {
    size_t length = 0;
    while (length <= kMaxFileName && name[length] != '\0') {
        ++length;
    }
    return length <= kMaxFileName ? length : 0;
}

} // namespace vk

#endif
