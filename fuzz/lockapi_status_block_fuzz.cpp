// vk_get_device_status over a reply from the input, into a buffer of exactly
// the block's twelve bytes.
#include "lockapi/vk_api.h"
#include "lockapi_fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t handle = fuzzedLockHandle();
    InputReader input(data, size);
    answerFrom(input);
    std::vector<uint8_t> block(12);
    vk_get_device_status(handle, block.data());
    return 0;
}
