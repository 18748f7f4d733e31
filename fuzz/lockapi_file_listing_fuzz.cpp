// vk_list_files over replies from the input: the name at each index (up to
// the one past the 64th) and the information record of each file listed. The
// first byte gives the capacity of the records' array, exactly that large, and
// whether records are asked for at all.
#include "lockapi/vk_api.h"
#include "lockapi_fuzz.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t handle = fuzzedLockHandle();
    InputReader input(data, size);
    const uint8_t shape = input.byte();
    const uint32_t capacity = (shape >> 1) % 80u + 1;
    const bool records = (shape & 1) != 0;
    answerFrom(input);
    std::vector<st_vk_lock_file_info> infos(capacity);
    uint32_t count = 0;
    const uint32_t status = vk_list_files(handle, records ? infos.data() : nullptr, capacity, &count);
    if (count > VK_MAX_LISTED_FILES + 1) {
        std::abort();
    }
    if (status == VK_SUCCESS) {
        // Without records the call only counts, whatever the capacity.
        if ((records && count > capacity) || count > VK_MAX_LISTED_FILES) {
            std::abort();
        }
        for (uint32_t i = 0; records && i < count; ++i) {
            if (std::memchr(infos[i].name, '\0', sizeof infos[i].name) == nullptr) {
                std::abort(); // a name the caller would read past
            }
        }
    }
    return 0;
}
