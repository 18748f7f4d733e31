// vk_get_device_info over replies from the input: one item, or item 255 that
// assembles nine of them. The first byte picks the item, the second the
// capacity of a buffer exactly that large.
#include "lockapi/vk_api.h"
#include "lockapi_fuzz.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t handle = fuzzedLockHandle();
    InputReader input(data, size);
    const uint8_t item = input.byte();
    const uint32_t capacity = input.byte() + 1u;
    answerFrom(input);
    std::vector<uint8_t> buffer(capacity);
    uint32_t length = capacity;
    const uint32_t status = vk_get_device_info(handle, item, buffer.data(), &length);
    if (status == VK_SUCCESS && (length > capacity || (item == VK_INFO_ALL_ITEMS && length != 44))) {
        std::abort();
    }
    return 0;
}
