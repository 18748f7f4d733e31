/* The checks that guard a HID frame.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_CHECKSUM_H
#define VELKOR_COMM_CHECKSUM_H

#include "phy_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A CRC-16 parameter set prepared for byte-at-a-time use: frames are up to
 * 2 KiB each way, too long to spend eight steps on every byte. */
typedef struct Crc16Table {
    uint16_t step[256];     /* register after shifting one byte out */
    uint8_t input_map[256]; /* each input byte, reflected when the set says so */
    uint16_t initial;
    uint16_t final_xor;
    uint32_t reflect_output;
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
