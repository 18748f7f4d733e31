// Information-item replies as a lock might send them: an item number, a buffer
// capacity and the reply frame come from the fuzzer. Every buffer is exactly
// as large as it claims, so a read or write past one is caught.
#include "base/vk_status.h"
#include "core/info_parse.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint8_t item = data[0];
    const uint32_t capacity = data[1];
    const std::vector<uint8_t> reply(data + 2, data + size);
    std::vector<uint8_t> buffer(capacity);
    uint32_t length = capacity;
    const uint32_t status =
        info_ParseDeviceInfo(item, reply.data(), static_cast<uint32_t>(reply.size()), buffer.data(), &length);
    // Whatever the lock sent, the size handed back never exceeds what was written.
    if (status == VK_SUCCESS && length > capacity) {
        std::abort();
    }
    return 0;
}
