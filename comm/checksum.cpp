/*
 * Computes the two checks a HID frame can carry: a CRC-16, and a complemented one's-complement sum
 * of 16-bit words. crc_DefaultParams fills in a parameter set. crc16_Prepare turns a set into a
 * Crc16Table of eight slice tables plus the initial value, final XOR and bit order, and crc16_Run
 * needs such a table before it can run eight bytes a step.
 */
#include "checksum.h"

#include "base/little_endian.h"

namespace {

// Reverses the low `bits` bits and drops the rest: reflect(0x1021, 16) gives 0x8408.
uint32_t reflect(uint32_t value, unsigned bits) {
    uint32_t result = 0;
    for (unsigned i = 0; i < bits; ++i) {
        result = (result << 1) | ((value >> i) & 1u);
    }
    return result;
}

} // namespace

extern "C" void crc_DefaultParams(CrcParams *params) {
    if (params != nullptr) {
        *params = CrcParams{0x1021, 0xFFFF, 0x0000, 1, 1};
    }
}

extern "C" void crc16_Prepare(Crc16Table *table, const CrcParams *params) {
    const bool lsb_first = params->reflect_input == 1;
    const uint32_t polynomial = params->polynomial & 0xFFFFu;
    const uint32_t reflected_polynomial = reflect(polynomial, 16);
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // Most significant bit first, the byte enters the top of the register. Least significant
        // first, it stays in the low byte and the reflected polynomial is applied when shifting
        // right.
        uint32_t reg = lsb_first ? byte : byte << 8;
        for (int bit = 0; bit < 8; ++bit) {
            if (lsb_first) {
                reg = (reg & 1u) ? ((reg >> 1) ^ reflected_polynomial) : (reg >> 1);
            } else {
                // Bits pushed past bit 15 stay in reg but never reach the 0x8000 test, and the
                // cast on storing drops them.
                reg = (reg & 0x8000u) ? ((reg << 1) ^ polynomial) : (reg << 1);
            }
        }
        table->slice[0][byte] = static_cast<uint16_t>(reg);
    }
    for (int k = 1; k < 8; ++k) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            const uint32_t previous = table->slice[k - 1][byte];
            // Each slice adds one zero byte to the previous one: shift the register a byte, then
            // feed the byte that falls out back through slice 0.
            table->slice[k][byte] =
                lsb_first ? static_cast<uint16_t>((previous >> 8) ^ table->slice[0][previous & 0xFFu])
                          : static_cast<uint16_t>((previous << 8) ^ table->slice[0][previous >> 8]);
        }
    }
    const uint32_t initial = params->initial & 0xFFFFu;
    // The initial value is reflected so that it sits in the same bit order as the register it
    // seeds.
    table->initial = static_cast<uint16_t>(lsb_first ? reflect(initial, 16) : initial);
    table->final_xor = static_cast<uint16_t>(params->final_xor);
    table->lsb_first = lsb_first ? 1 : 0;
    // Running least significant bit first leaves the register reflected already.
    table->reflect_result = (params->reflect_output == 1) != lsb_first ? 1 : 0;
}

extern "C" uint16_t crc16_Run(const Crc16Table *table, const uint8_t *data, size_t length) {
    const uint16_t(*t)[256] = table->slice;
    uint32_t reg = table->initial;
    size_t i = 0;
    if (table->lsb_first) {
        for (; i + 8 <= length; i += 8) {
            // The first two bytes are XORed into the register as a single little-endian word,
            // which matches feeding them one at a time from the low end. The other six bytes reach
            // the register only through their tables.
            const uint32_t x = reg ^ base::loadLe16(data + i);
            reg = t[7][x & 0xFFu] ^ t[6][x >> 8] ^ t[5][data[i + 2]] ^ t[4][data[i + 3]] ^ t[3][data[i + 4]] ^
                  t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
        }
        for (; i < length; ++i) {
            reg = (reg >> 8) ^ t[0][(reg ^ data[i]) & 0xFFu];
        }
    } else {
        for (; i + 8 <= length; i += 8) {
            const uint32_t x = reg ^ (static_cast<uint32_t>(data[i]) << 8 | data[i + 1]);
            reg = t[7][x >> 8] ^ t[6][x & 0xFFu] ^ t[5][data[i + 2]] ^ t[4][data[i + 3]] ^ t[3][data[i + 4]] ^
                  t[2][data[i + 5]] ^ t[1][data[i + 6]] ^ t[0][data[i + 7]];
        }
        for (; i < length; ++i) {
            // The mask keeps the register at 16 bits; the right-shifting path needs no mask.
            reg = ((reg << 8) & 0xFFFFu) ^ t[0][(reg >> 8) ^ data[i]];
        }
    }
    if (table->reflect_result) {
        reg = reflect(reg, 16);
    }
    return static_cast<uint16_t>(reg ^ table->final_xor);
}

extern "C" uint16_t wordsum_Compute(const uint8_t *data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) {
        sum += base::loadLe16(data + i);
    }
    // An odd last byte is added as the low byte of a word whose high byte is zero.
    if (i < length) {
        sum += data[i];
    }
    // A 2112-byte frame sums to well under 2^32, so two folds take every carry.
    sum = (sum & 0xFFFFu) + (sum >> 16);
    sum = (sum & 0xFFFFu) + (sum >> 16);
    // For example, a sum of 0x1FFFE folds to 0xFFFF, and its complement is 0.
    return static_cast<uint16_t>(~sum);
}
