/* The channel: one request frame out, one reply frame back, with AES-128 over
 * the body under the device's masked session key.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_COMM_CHANNEL_H
#define VELKOR_COMM_COMM_CHANNEL_H

#include "comm/dev_locks.h"
#include "comm/phy_device.h"

#ifdef __cplusplus
extern "C" {
#endif

#define COMM_SESSION_KEY_SIZE 16
#define COMM_KEY_STORE_SIZE 32

/* The transport side of a device object; the core's device object embeds one.
 * The key store holds 16 pairs (masked byte, mask byte): key byte i is
 * key_store[2i] ^ key_store[2i + 1]. All zero while no session exists, so the
 * key is then sixteen zero bytes. */
typedef struct CommDevice {
    PhyDevice phy;
    DevLocks locks;
    uint8_t key_store[COMM_KEY_STORE_SIZE];
} CommDevice;

/* Sends `request` (header word, then B body bytes; at most
 * COMM_REQUEST_FRAME_SIZE bytes) and writes the reply frame into `reply`
 * (COMM_REPLY_FRAME_SIZE bytes). With bit 15 of the header word set the body
 * is padded and encrypted on the way out. An encrypted reply is decrypted and
 * its header word reduced to the plaintext length (bit 15 kept); the status
 * word at offset 4 is left unmapped, and every successful reply holds at least
 * the check and status words. A reply of status 0x0091 sends the request
 * again, a bounded number of times.
 *
 * The caller holds the device's communication mutex. Results: 0; the link's
 * failure; VK_ERROR_COMMUNICATION for a reply whose length does not add up;
 * VK_ERROR_COMMUNICATION_CRYPT for a reply whose padding does not check (the
 * reply stays as decrypted); VK_ERROR_TIMEOUT when the lock keeps asking for
 * the request again. */
uint32_t dev_Transmit(CommDevice *device, const uint8_t *request, uint8_t *reply);

/* Stores a session key masked, with mask bytes from the standard generator
 * seeded with the current time. */
void dev_StoreSessionKey(CommDevice *device, const uint8_t key[COMM_SESSION_KEY_SIZE]);
/* Forgets the session key: requests go out under sixteen zero bytes again. */
void dev_ClearSessionKey(CommDevice *device);

#ifdef __cplusplus
}
#endif

#endif
