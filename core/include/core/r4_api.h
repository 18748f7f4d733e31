/* The device-access core: finding locks, opening them behind a device handle,
 * logging in, and running requests through the lock's resident program.
 *
 * Every call returns a lock status code (0 for success) and checks its
 * arguments before anything is sent to a lock. Buffers belong to the caller:
 * capacity in, length out.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_CORE_R4_API_H
#define VELKOR_CORE_R4_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opened lock. 0 is never a valid handle. */
typedef uintptr_t R4HANDLE;

#define R4_PATH_SIZE 260

/* One lock as enumeration reports it and as the open call takes it back.
 * Integers are little-endian (the host's order on every supported machine). */
typedef struct r4_dev_info r4_dev_info;
struct r4_dev_info {
    uint32_t identity;       /* family 3: the PID; families 0 to 2: the device information word;
                                0xFFFFFFFF when details were not asked for (or could not be read) */
    uint8_t serial[16];      /* the lock's serial number; 0xFF bytes when details were not read */
    char path[R4_PATH_SIZE]; /* device interface path, NUL-terminated */
    uint32_t link_kind;      /* 1 = HID link, 3 = USB link */
    uint32_t reserved;       /* always 0xFFFFFFFF */
};

/* The record is part of the interface: callers read it byte by byte. */
typedef char r4_dev_info_is_288_bytes[sizeof(struct r4_dev_info) == 288 ? 1 : -1];

/* Lists the locks of the families that `family_mask` selects: 0xFFFFFFFF for
 * families 0, 1 and 2; 0, 1, 2 or 8 for family 0; 4 for family 1; 16 for
 * family 2; 32 for family 3. With `details` 1 each lock is asked for its
 * identity word and serial number. `*count` receives the number of locks
 * found, which may exceed `capacity`; at most `capacity` records are filled.
 * With details, the first lock that could not be read (busy past the call's
 * deadline, not answering) gives the status returned, VK_ERROR_DEVICE_BUSY_TIMEOUT
 * for a lock another program holds; its record and those after it keep their
 * details unknown, and `*count` and the records are filled all the same. */
uint32_t R4Enumerate(uint32_t family_mask, uint32_t details, uint32_t capacity, r4_dev_info *records,
                     uint32_t *count);

/* Reads the identity word and serial number of each of `count` records (at
 * most 128, path and link kind as R4Enumerate gives them) over the record's
 * own path, as R4Enumerate with details does, several locks at once: one
 * lock that does not answer holds up none of the others, and each lock's
 * reading ends with its link's own time-outs. `family_mask` as for
 * R4Enumerate, selecting one family. statuses[i] receives 0, or why record i
 * could not be read, whose identity word and serial number then stay as they
 * were. A lock this process has read at its node's current plug generation
 * is not asked again, nor is one that could not be read there moments ago
 * (within PLAT_NAMED_WAIT_LIMIT_MS): its status is why it could not. */
uint32_t R4Identify(uint32_t family_mask, uint32_t count, r4_dev_info *records, uint32_t *statuses);

/* The record of an attached family-3 lock whose PID is `pid`, with its serial
 * number. What this process read from a device node before is taken as known
 * while the node's plug generation stays; only nodes that are new or were
 * plugged in again are asked, and the known ones are asked again only when
 * none of the locks has the PID. VK_ERROR_NO_PID_DEVICE when no lock is
 * attached; 0 with `*record` unchanged when none has the PID and every lock
 * told its own; else why the first lock that could not be asked could not
 * (VK_ERROR_DEVICE_BUSY_TIMEOUT for one that another program holds). */
uint32_t R4FindPid(uint32_t pid, r4_dev_info *record);

/* Opens the lock of an enumerated record. The lock's PID must equal
 * `expected_pid` (else VK_ERROR_NO_PID_DEVICE). On failure *handle is 0 and
 * nothing stays open. */
uint32_t R4OpenVelkorByDevInfo(const r4_dev_info *record, uint32_t expected_pid, R4HANDLE *handle);

/* Logs out if needed and closes the link; the handle is invalid afterwards. */
uint32_t R4Close(R4HANDLE handle);

/* Runs the resident program `program` (at most 16 characters) on `input_length`
 * bytes (at most 2048). `*output_length` receives the size of the program's
 * output, also when `output_capacity` is too small for it. */
uint32_t QXExecute(R4HANDLE handle, const char *program, const void *input, uint32_t input_length,
                   void *output, uint32_t output_capacity, uint32_t *output_length);

/* Sends `record` to "entry.qxx" addressed to the 8-byte target, and returns
 * the program's reply field. */
uint32_t QXExecuteTarget(R4HANDLE handle, const void *target8, const void *record, uint32_t record_length,
                         void *output, uint32_t output_capacity, uint32_t *output_length);

/* Logs in with the 8-byte login password; the session key that the lock
 * hands out encrypts every later request. `mode` is kept as the login mode
 * (0 shared, 1 exclusive; 255 is reserved for "no session"). */
uint32_t QXLogin(R4HANDLE handle, const void *password, uint32_t password_length, uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif
