// Reply blocks of the resident program as a lock might send them: a field
// index, an output capacity and the block come from the fuzzer, each buffer
// exactly as large as it claims.
#include "base/vk_status.h"
#include "core/param_block.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const uint32_t index = data[0];
    const uint32_t capacity = data[1];
    const std::vector<uint8_t> block(data + 2, data + size);
    const auto block_size = static_cast<uint32_t>(block.size());

    const uint8_t *field = nullptr;
    uint32_t length = 0;
    if (paramblock_Field(block.data(), block_size, index, &field, &length) == VK_SUCCESS &&
        (field < block.data() || field + length > block.data() + block.size())) {
        std::abort();
    }

    std::vector<uint8_t> output(capacity);
    uint32_t output_length = 0;
    if (paramblock_Unpack(block.data(), block_size, output.data(), capacity, &output_length) == VK_SUCCESS &&
        output_length > capacity) {
        std::abort();
    }
    return 0;
}
