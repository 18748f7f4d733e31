// The parameter block that requests to the resident program and its replies
// carry: u16 code, u16 field count, then each field as u16 length and bytes.
#ifndef VELKOR_CORE_PARAM_BLOCK_H
#define VELKOR_CORE_PARAM_BLOCK_H

#include "base/wipe.h"

#include <cstdint>

namespace core {

constexpr uint32_t kParamBlockCapacity = 2048;
constexpr uint32_t kParamBlockHead = 4;

// A block being built; it is wiped when it goes, as records may carry PINs.
class ParamBlock {
public:
    explicit ParamBlock(uint16_t code);

    // Appends a field. VK_ERROR_TOO_MUCH_DATA, with the block unchanged, when
    // the block would grow past its 2048 bytes.
    uint32_t append(const void *data, uint32_t length);

    const uint8_t *data() const { return block_.bytes; }
    uint32_t size() const { return size_; }

private:
    base::WipedBytes<kParamBlockCapacity> block_;
    uint32_t size_ = kParamBlockHead;
};

} // namespace core

// Field `index` of a received block of `size` bytes. VK_ERROR_LM_GENERAL_ERROR
// when the block has no such field, or when its head or a field before or at
// `index` runs past its end.
uint32_t paramblock_Field(const uint8_t *block, uint32_t size, uint32_t index, const uint8_t **field,
                          uint32_t *field_length);

// What the resident program answered, as the caller gets it: the program's
// own status word mapped when it is not 0, else field 0 copied to `output`
// (`*output_length` receives its size, also when it does not fit).
uint32_t paramblock_Unpack(const uint8_t *block, uint32_t size, void *output, uint32_t output_capacity,
                           uint32_t *output_length);

#endif
