/* The checks that guard a HID frame.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_CHECKSUM_H
#define VELKOR_COMM_CHECKSUM_H

#include "comm/phy_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A CRC-16 parameter set prepared for eight bytes a step: frames are up to
 * 2 KiB each way, too long for a bit or even a byte at a time. A set whose
 * input is reflected runs least significant bit first, so bytes need no
 * reflecting on the way in. */
typedef struct Crc16Table {
    uint16_t slice[8][256]; /* slice[k][b]: what byte b followed by k zero bytes does to the register */
    uint16_t initial;       /* in the bit order the register runs in */
    uint16_t final_xor;
    uint8_t lsb_first;
    uint8_t reflect_result; /* whether the register is reflected at the end */
} Crc16Table;

void crc16_Prepare(Crc16Table *table, const CrcParams *params);
uint16_t crc16_Run(const Crc16Table *table, const uint8_t *data, size_t length);

/* Complemented one's-complement sum of the little-endian 16-bit words of
 * `length` bytes; an odd length ends with a word whose high byte is zero. */
uint16_t wordsum_Compute(const uint8_t *data, size_t length);

#ifdef __cplusplus
}
#endif

#endif
