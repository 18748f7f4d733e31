// vk_get_file_info over a reply from the input: whatever the record, a result
// that passes has a terminated name.
#include "lockapi/vk_api.h"
#include "lockapi_fuzz.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t handle = fuzzedLockHandle();
    InputReader input(data, size);
    answerFrom(input);
    const auto info = std::make_unique<st_vk_lock_file_info>(); // exactly one record's room
    if (vk_get_file_info(handle, "file.dat", info.get()) == VK_SUCCESS &&
        std::memchr(info->name, '\0', sizeof info->name) == nullptr) {
        std::abort();
    }
    return 0;
}
