#include "checksum.h"

namespace {

uint32_t reflect(uint32_t value, unsigned bits) {
    uint32_t result = 0;
    for (unsigned i = 0; i < bits; ++i) {
        result = (result << 1) | ((value >> i) & 1u);
    }
    return result;
}

} // namespace

extern "C" void crc_DefaultParams(CrcParams *params) {
    *params = CrcParams{0x1021, 0xFFFF, 0x0000, 1, 1};
}

extern "C" void crc16_Prepare(Crc16Table *table, const CrcParams *params) {
    const uint32_t polynomial = params->polynomial & 0xFFFFu;
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t reg = byte << 8;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x8000u) ? ((reg << 1) ^ polynomial) : (reg << 1);
        }
        table->step[byte] = static_cast<uint16_t>(reg);
        table->input_map[byte] = static_cast<uint8_t>(params->reflect_input == 1 ? reflect(byte, 8) : byte);
    }
    table->initial = static_cast<uint16_t>(params->initial);
    table->final_xor = static_cast<uint16_t>(params->final_xor);
    table->reflect_output = params->reflect_output;
}

extern "C" uint16_t crc16_Run(const Crc16Table *table, const uint8_t *data, size_t length) {
    uint32_t reg = table->initial;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t index = ((reg >> 8) ^ table->input_map[data[i]]) & 0xFFu;
        reg = ((reg << 8) ^ table->step[index]) & 0xFFFFu;
    }
    if (table->reflect_output == 1) {
        reg = reflect(reg, 16);
    }
    return static_cast<uint16_t>(reg ^ table->final_xor);
}

extern "C" uint16_t wordsum_Compute(const uint8_t *data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) {
        sum += static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8);
    }
    if (i < length) {
        sum += data[i];
    }
    // A 2112-byte frame sums to well under 2^32, so two folds take every carry.
    sum = (sum & 0xFFFFu) + (sum >> 16);
    sum = (sum & 0xFFFFu) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}
