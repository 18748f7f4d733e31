/* The physical device record through which a channel frame reaches a link.
 *
 * A channel frame is a little-endian header word (bit 15: body encrypted,
 * bits 0-14: body length B), then B body bytes: a two-byte check field (zero
 * on both links), the command or status word, and the payload.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_PHY_DEVICE_H
#define VELKOR_COMM_PHY_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define COMM_PATH_SIZE 260
#define COMM_MAX_BODY 2096
/* Every buffer that holds a whole frame has one of these sizes. */
#define COMM_REQUEST_FRAME_SIZE 2098
#define COMM_REPLY_FRAME_SIZE 2100

#define COMM_HEADER_ENCRYPTED 0x8000u
#define COMM_HEADER_LENGTH_MASK 0x7FFFu

/* The lock asks for the same request once more. */
#define COMM_STATUS_RESEND 0x0091u

enum { PHY_TYPE_FREE = 0, PHY_TYPE_HID = 1, PHY_TYPE_USB = 3 };

/* Parameters of a CRC-16; a flag is on only when it equals 1. */
typedef struct CrcParams {
    uint32_t polynomial;
    uint32_t initial;
    uint32_t final_xor;
    uint32_t reflect_input;
    uint32_t reflect_output;
} CrcParams;

/* What a link keeps while it is open (created by win_open). */
typedef struct CommContext CommContext;

struct PhyDevice;

typedef uint32_t (*PhyOpenFn)(struct PhyDevice *device);
typedef uint32_t (*PhyCloseFn)(struct PhyDevice *device);
/* Sends `frame` (header word, then body_length bytes) and writes the reply
 * frame, header word first, into `reply` (COMM_REPLY_FRAME_SIZE bytes) with the
 * number of reply bytes after its header word. `crypt_flag` is 0x8000 for an
 * encrypted request, else 0. */
typedef uint32_t (*PhyExchangeFn)(struct PhyDevice *device, uint32_t body_length, const uint8_t *frame,
                                  uint32_t *reply_body_length, uint8_t *reply, uint32_t crypt_flag);

typedef struct PhyDevice {
    uint32_t type; /* PHY_TYPE_*; PHY_TYPE_FREE marks a free slot in a list */
    PhyOpenFn open;
    PhyCloseFn close;
    PhyExchangeFn exchange;
    char path[COMM_PATH_SIZE]; /* also names the per-device locks */
    CrcParams crc;
    CommContext *context;    /* owned; present while the link is open */
    uint64_t generation;     /* the device's plug generation when it was listed, or else opened, */
    uint32_t has_generation; /* when it had one (1); see plat_devset_generation */
} PhyDevice;

/* The set every record starts with: CRC-16/MCRF4XX. */
void crc_DefaultParams(CrcParams *params);

/* Fills a record for a link of `type` (HID or USB) on `path`, with that link's
 * operations, the default CRC set and no context. VK_ERROR_INVALID_PARAMETER
 * for another type or a path that does not fit. */
uint32_t phy_Init(PhyDevice *device, uint32_t type, const char *path);

#ifdef __cplusplus
}
#endif

#endif
