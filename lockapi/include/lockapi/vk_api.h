/* Lock command API of the Velkor locks. Plain C99: fixed-width integers,
 * caller-owned buffers, a uint32_t status from every operation (0 success;
 * lockErrorText names the others). Every operation checks its arguments
 * before anything is sent to a lock. Any thread may call any operation. */
#ifndef VK_API_H
#define VK_API_H

#include <stdint.h>

#include "vk_status.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VK_SIZE_CHECK(type, size) static_assert(sizeof(type) == (size), #type " has its wire size")
#else
#define VK_SIZE_CHECK(type, size) typedef char type##_has_its_wire_size[sizeof(type) == (size) ? 1 : -1]
#endif

/* Both records are laid out byte for byte as locks and older tools exchange
 * them; integers little-endian. */
#pragma pack(push, 1)

/* Information record of a file on a lock. */
typedef struct st_vk_lock_file_info st_vk_lock_file_info;
struct st_vk_lock_file_info {
    uint8_t reserved; /* as the lock returns it; callers set 0 */
    uint8_t type;     /* 0 data file, 1 executable file, 2 key file */
    uint16_t access;  /* user access: 0 none, 1 read-only, 2 read-write */
    uint32_t size;    /* bytes */
    uint32_t time;    /* last modification, seconds since 1970 (UTC) */
    char name[17];    /* 1 to 16 bytes, zero-terminated */
};

/* One attached lock, as vk_enum_locks reports it and vk_open takes it. A
 * descriptor that carries only a PID (all else zero) opens the first
 * attached lock with that PID. */
typedef struct st_vk_lock_desc st_vk_lock_desc;
struct st_vk_lock_desc {
    uint32_t pid;
    uint8_t device_id[16]; /* shown as the serial number, 32 upper-case hex digits */
    char path[1023];       /* device path, zero-terminated within its first 260 bytes */
    uint8_t flags;         /* VK_LOCK_* bits, set by vk_enum_locks; vk_open ignores them */
    uint32_t link_kind;    /* 1 HID link, 3 USB link */
    uint32_t reserved;
};

/* A simulated lock (see vk_use_simulated_locks), not a device on the bus. */
#define VK_LOCK_SIMULATED 0x01u

#pragma pack(pop)

VK_SIZE_CHECK(st_vk_lock_file_info, 29);
VK_SIZE_CHECK(st_vk_lock_desc, 1052);

/* Modes of vk_open. */
#define VK_OPEN_SHARED 0
#define VK_OPEN_EXCLUSIVE 1

/* PIN types. */
#define VK_PIN_USER 1      /* 8 characters */
#define VK_PIN_DEVELOPER 2 /* 24 characters */

/* Every command record carries this entry type. */
#define VK_ENTRY_TYPE 30

/* Information items of vk_get_device_info, numbers little-endian. */
#define VK_INFO_PID 0              /* u32 */
#define VK_INFO_DEVICE_BLOCK 1     /* 16 bytes */
#define VK_INFO_PRODUCTION_TIME 2  /* u32, seconds since 1970-01-01 00:00 UTC */
#define VK_INFO_TOTAL_CAPACITY 3   /* u32, bytes */
#define VK_INFO_FREE_CAPACITY 4    /* u32, bytes */
#define VK_INFO_FIRMWARE_VERSION 5 /* 4 bytes: bytes 3, 2, 1, 0 are the version's parts */
#define VK_INFO_HOUSING_NUMBER 6   /* up to 300 bytes, zero-terminated; empty when none */
#define VK_INFO_PIN_FLAGS 7        /* u8: bit 1 set once the developer PIN was changed */
#define VK_INFO_TRIES_LEFT 8       /* u16 user PIN tries left, u16 developer PIN tries left */
#define VK_INFO_LOCK_KIND 9        /* u8: a control lock when all of the bits 0x5A are set */

/* Item of vk_get_device_info that assembles all items but 6 into 44 bytes:
 * item 0 at 0, 1 at 4 (16 bytes), 2 at 20, 3 at 24, 4 at 28, 5 at 32, 8 at 36,
 * 7 at 40, 9 at 41, two zero bytes at 42. */
#define VK_INFO_ALL_ITEMS 255

/* Locks attached now, at most max_count (1 to 128) descriptors filled; with
 * descs NULL only counted. Callers clear the array first. Each descriptor's
 * flags say whether its lock is simulated. */
uint32_t vk_enum_locks(st_vk_lock_desc *descs, uint32_t max_count, uint32_t *count);

/* Identifies the locks whose identity vk_enum_locks could not read (it stops
 * reading at the first lock that fails and leaves the device identifiers of
 * the rest as sixteen 0xFF bytes): each such descriptor's lock is asked for
 * its PID and identifier over its own path, all of them at once, so that one
 * lock that does not answer hides none of the others and delays only itself.
 * count 1 to 128. statuses[i] receives 0 for a lock identified, now or by the
 * enumeration, else why its lock could not be identified (its descriptor then
 * stays as it was). Returns 0 once every lock was asked. */
uint32_t vk_identify_locks(st_vk_lock_desc *descs, uint32_t count, uint32_t *statuses);

/* For development tools and tests: turns simulated locks on for the whole
 * process, in the simulator directory `directory` (as velkor-sim keeps them;
 * it need not exist yet), or off again with NULL. Until a program calls this,
 * the library sees real locks only, whatever its environment says. Every
 * enumeration, open and device watch of the process follows it, the core's
 * calls included; handles open already keep their lock, and a watch keeps
 * the directory it was opened with. 0 or VK_ERROR_PARAM for an empty
 * directory. Any thread may call it. */
uint32_t vk_use_simulated_locks(const char *directory);

/* Opens and logs in to the lock of desc in mode VK_OPEN_SHARED or
 * VK_OPEN_EXCLUSIVE. Openers of one lock in one process share one handle,
 * which stays open until each of them has closed it; the last vk_close waits
 * for the operations running on the handle in other threads, then closes the
 * lock. *handle may hold the handle of an earlier open of the same lock: it
 * is then kept as it is. */
uint32_t vk_open(const st_vk_lock_desc *desc, uint32_t mode, uint32_t *handle);
uint32_t vk_close(uint32_t handle);

/* The login value that vk_open presents to the lock: 8 bytes, "27182818"
 * until set. Kept in the library only; applies to later opens. */
uint32_t vk_set_login_value(const void *value, uint32_t length);

/* One command to the lock's resident program: header_word holds the opcode
 * (bits 0-7), flag (8-15) and payload length (16-31). The 8-byte reply header
 * (echo, u16 status, u16 data length) goes to reply_header; up to
 * reply_capacity data bytes to reply_data, which may be NULL. */
uint32_t vk_transact(uint32_t handle, uint32_t entry_type, uint32_t header_word, const void *payload,
                     void *reply_header, void *reply_data, uint32_t reply_capacity);

/* PINs are zero-terminated: 8 characters for the user PIN, 24 for the
 * developer PIN. retry_limit 1 to 15, or 0 for unlimited. The old user PIN
 * may be NULL or empty once the developer PIN has been verified. */
uint32_t vk_verify_pin(uint32_t handle, uint8_t pin_type, const char *pin);
uint32_t vk_change_pin(uint32_t handle, uint8_t pin_type, uint16_t retry_limit, const char *old_pin,
                       const char *new_pin);

/* Item 0 to 9 or VK_INFO_ALL_ITEMS into buffer; *capacity in, length out. */
uint32_t vk_get_device_info(uint32_t handle, uint8_t item, void *buffer, uint32_t *capacity);
/* 12 bytes; byte 10 is the verified PIN level: 1 user, 2 developer. */
uint32_t vk_get_device_status(uint32_t handle, void *status12);
/* mode 0 reads the switch, mode 1 sets it to the first byte of value. */
uint32_t vk_device_switch(uint32_t handle, uint8_t mode, const void *value, uint32_t value_length,
                          void *buffer, uint32_t capacity, uint32_t *length);
/* The lock derives its PID from a seed of 4 to 32 bytes. */
uint32_t vk_set_pid(uint32_t handle, const void *seed, uint32_t seed_length);
uint32_t vk_factory_reset(uint32_t handle);

/* File types and user access rights of st_vk_lock_file_info. */
#define VK_FILE_DATA 0
#define VK_FILE_EXECUTABLE 1 /* listed, never created by vk_create_file */
#define VK_FILE_KEY 2
#define VK_ACCESS_NONE 0
#define VK_ACCESS_READ_ONLY 1
#define VK_ACCESS_READ_WRITE 2

/* The most files a listing holds. */
#define VK_MAX_LISTED_FILES 64

/* File names are 1 to 16 bytes, zero-terminated. vk_list_files gives the
 * number of files in *count and, unless infos is NULL, their records in the
 * lock's order; with infos NULL it only counts, whatever the capacity (0 too).
 * More files than capacity, or more than VK_MAX_LISTED_FILES (counted as
 * VK_MAX_LISTED_FILES + 1), fill nothing and answer VK_ERROR_FILE_COUNT_MAX
 * (0x2006) with that count. */
uint32_t vk_list_files(uint32_t handle, st_vk_lock_file_info *infos, uint32_t capacity, uint32_t *count);
uint32_t vk_get_file_info(uint32_t handle, const char *name, st_vk_lock_file_info *info);
/* Takes the name (its first 16 bytes), type (data or key file), access and
 * size from info and sends them with the current time; the lock reserves
 * the size. */
uint32_t vk_create_file(uint32_t handle, const st_vk_lock_file_info *info);
uint32_t vk_delete_file(uint32_t handle, const char *name);
/* Within the file's size, as many commands as 1900-byte pieces, which no
 * other thread's command on the lock comes between. */
uint32_t vk_read_file(uint32_t handle, const char *name, uint32_t offset, uint32_t length, void *buffer);
uint32_t vk_write_file(uint32_t handle, const char *name, uint32_t offset, uint32_t length, const void *data);

/* Selectors of the key operations. */
#define VK_MODE_ECB 0
#define VK_MODE_CBC 1 /* needs a 16-byte IV */
#define VK_PADDING_NONE 0
#define VK_PADDING_PKCS1 1 /* PKCS #1 v1.5 */
#define VK_HASH_MD5 0
#define VK_HASH_SHA1 1
#define VK_HASH_SHA256 2
#define VK_HASH_PREHASHED 255 /* the data is already the digest */

/* The lock computes with its key file key_name; the key never leaves it.
 * *output_length holds the output's capacity in and its length out (left as
 * it was on failure). Symmetric data: a nonzero multiple of 16 bytes, as much
 * output as input; a CBC message sent in pieces chains as one. */
uint32_t vk_sym_encrypt(uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                        const void *input, uint32_t input_length, void *output, uint32_t *output_length);
uint32_t vk_sym_decrypt(uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                        const void *input, uint32_t input_length, void *output, uint32_t *output_length);
/* Input: at most 245 bytes with PKCS #1 padding, 256 without; decryption
 * takes exactly 128 or 256 bytes (the key's modulus). */
uint32_t vk_rsa_encrypt(uint32_t handle, const char *key_name, uint8_t padding, const void *input,
                        uint32_t input_length, void *output, uint32_t *output_length);
uint32_t vk_rsa_decrypt(uint32_t handle, const char *key_name, uint8_t padding, const void *input,
                        uint32_t input_length, void *output, uint32_t *output_length);
/* Data of 1 to 1644 bytes; a message to verify of at most 256. Answers 0 when
 * the lock accepts the signature. */
uint32_t vk_sign(uint32_t handle, const char *key_name, uint8_t hash, const void *data, uint32_t data_length,
                 void *signature, uint32_t *signature_length);
uint32_t vk_verify(uint32_t handle, const char *key_name, uint8_t hash, const void *message,
                   uint32_t message_length, const void *signature, uint32_t signature_length);
uint32_t vk_hmac(uint32_t handle, const char *key_name, const void *data, uint32_t data_length, void *output,
                 uint32_t *output_length);

/* Device-change watch: tells when locks arrive or leave (real locks through
 * udev, simulated ones in the simulator directory). It has no thread of its
 * own: poll or select on vk_watch_fd and call vk_watch_read when it is
 * readable, then enumerate again. Any failure of vk_watch_read means changes
 * may have been missed: enumerate again and stop watching. */
typedef struct vk_watch vk_watch;

#define VK_CHANGE_ARRIVAL 1u
#define VK_CHANGE_REMOVAL 2u

/* *watch receives a watch to close with vk_watch_close. */
uint32_t vk_watch_open(vk_watch **watch);
/* A descriptor that is readable while changes are pending; -1 for NULL. */
int vk_watch_fd(const vk_watch *watch);
/* Takes what is pending without blocking: *changes receives VK_CHANGE_* bits
 * (0 when nothing that concerns locks happened). */
uint32_t vk_watch_read(vk_watch *watch, uint32_t *changes);
/* NULL-safe. */
void vk_watch_close(vk_watch *watch);

/* The version of the SDK these headers belong to; vk_library_version() tells
 * the library's at run time. */
#define VK_VERSION_MAJOR 1
#define VK_VERSION_MINOR 0
#define VK_VERSION_PATCH 0
/* One number to compare: VK_VERSION_NUMBER >= VK_VERSION_OF(1, 2, 0). */
#define VK_VERSION_OF(major, minor, patch) ((major) * 10000L + (minor) * 100L + (patch))
#define VK_VERSION_NUMBER VK_VERSION_OF(VK_VERSION_MAJOR, VK_VERSION_MINOR, VK_VERSION_PATCH)

/* The lock library's version, "MAJOR.MINOR.PATCH"; static storage. */
const char *vk_library_version(void);

/* The name of a status of this API, as vk_status.h defines it
 * ("VK_ERROR_PIN" for 0xA006); NULL for a code it does not define. Static
 * storage; any thread. */
const char *vk_status_name(uint32_t status);

/* The English text of a status ("PIN error" for 0xA006), as lockErrorText
 * gives it in English; "unknown error" for a code without one. Static storage;
 * any thread. */
const char *vk_status_text(uint32_t status);

/* Log hook: tells a program of each exchange with a lock, one line of text
 * at a time, for tracing (velkor-cli -v prints these lines).
 * Levels of the lines:
 * - VK_LOG_EXCHANGE: one command to a lock and its answer: the handle, the
 *   command (its name and opcode), its flag, the bytes sent, the status, the
 *   bytes back and the time the exchange took in milliseconds;
 * - VK_LOG_DETAIL: the calls around the exchanges: each open (path, mode,
 *   status, handle, time), close, enumeration and identification.
 * A line names commands, lengths and statuses only: never a PIN, key, login
 * value, seed or any other byte of a command's payload or a reply's data.
 * handler(level, line, context): line is one line without a line end, valid
 * during the call only; context is the one given here. The hook runs on the
 * thread whose call made the exchange, after the exchange; calls of the hook
 * never overlap (the library holds a lock of its own around them), so it
 * should return soon and must not wait for another thread's use of the lock
 * API. Calls of the lock API it makes itself are not logged.
 * vk_set_log_handler sets the hook, or with handler NULL takes it away; once
 * it returns, the hook it replaced is not running and is not called again.
 * 0, or VK_ERROR_PARAM when called from inside the hook. Any thread. */
#define VK_LOG_EXCHANGE 1u
#define VK_LOG_DETAIL 2u
typedef void (*vk_log_handler)(uint32_t level, const char *line, void *context);
uint32_t vk_set_log_handler(vk_log_handler handler, void *context);

/* Languages of lockErrorText; any value other than Chinese gives English. */
#define VK_LANGUAGE_CHINESE 1
#define VK_LANGUAGE_ENGLISH 2

/* Built-in message for a raw lock status (the low part, without 0x02000000),
 * "unknown error" / "未知错误" when it has none. Static storage, UTF-8. */
const char *lockErrorText(uint32_t status, int language); /* UTF-8 */

/* Facts of the lock's protocol that callers of the operations above need, and
 * the decoders of the records that more than one caller reads. */

/* A value made a u16 the way each language wants it cast. */
#ifdef __cplusplus
#define VK_U16(value) static_cast<uint16_t>(value)
#else
#define VK_U16(value) ((uint16_t)(value))
#endif

/* The most file or HMAC data one command carries: vk_read_file, vk_write_file
 * and vk_hmac send longer data as a command per piece. */
#define VK_PIECE_BYTES 1900u

/* The length of the piece that starts `done` bytes into `total` bytes (0 once
 * all are done): where every transfer in pieces cuts. */
static inline uint32_t vk_piece_length(uint32_t done, uint32_t total) {
    const uint32_t left = done < total ? total - done : 0u;
    return left < VK_PIECE_BYTES ? left : VK_PIECE_BYTES;
}

/* Limits of vk_sign and vk_verify. */
#define VK_MAX_SIGN_DATA 1644u     /* data to sign, bytes */
#define VK_MAX_VERIFY_MESSAGE 256u /* message to verify, bytes */
#define VK_MAX_SIGNATURE 1644u     /* signature to verify, bytes */

/* Room enough for any item of vk_get_device_info but VK_INFO_ALL_ITEMS (the
 * housing number is the longest). */
#define VK_INFO_TEXT_CAPACITY 300u
/* Length of VK_INFO_FIRMWARE_VERSION. */
#define VK_FIRMWARE_VERSION_LENGTH 4u

/* Bits of VK_INFO_PIN_FLAGS. */
#define VK_PIN_FLAG_USER 0x01u              /* kept by the lock; nothing depends on it */
#define VK_PIN_FLAG_DEVELOPER_CHANGED 0x02u /* the developer PIN is no longer the factory one */

/* Bits of VK_INFO_LOCK_KIND that, all set, make a control lock. */
#define VK_LOCK_KIND_CONTROL 0x5Au

/* Whether the lock kind of VK_INFO_LOCK_KIND names a control lock (else a user lock). */
static inline int vk_is_control_lock(uint8_t kind) {
    return (kind & VK_LOCK_KIND_CONTROL) == VK_LOCK_KIND_CONTROL;
}

/* Layout of the block of vk_get_device_status: u16 pairs little-endian, the
 * user PIN's first, then the developer PIN's. */
#define VK_STATUS_BLOCK_SIZE 12u
#define VK_STATUS_TRIES_LEFT 0u    /* tries left per PIN type */
#define VK_STATUS_RETRY_LIMITS 4u  /* retry limit per PIN type */
#define VK_STATUS_SESSIONS 8u      /* u8: login sessions open on the lock */
#define VK_STATUS_VERIFIED_PIN 10u /* u8: VK_PIN_USER or VK_PIN_DEVELOPER verified, else neither */

/* A PIN's retry limit or tries left when it has no limit. */
#define VK_NO_RETRY_LIMIT 0xFFFFu
/* The highest retry limit of vk_change_pin. */
#define VK_MAX_RETRY_LIMIT 15u

/* The word of pin_type (VK_PIN_USER or VK_PIN_DEVELOPER) in a pair of u16,
 * user first, as VK_INFO_TRIES_LEFT and the status block hold them. */
static inline uint16_t vk_pin_word(const uint8_t *pair, uint8_t pin_type) {
    const uint8_t *word = pair + (pin_type == VK_PIN_USER ? 0 : 2);
    return VK_U16(word[0] | (word[1] << 8));
}

/* The PIN level verified on the lock: VK_PIN_USER, VK_PIN_DEVELOPER or another
 * value for neither. */
static inline uint8_t vk_status_verified_pin(const uint8_t *status12) {
    return status12[VK_STATUS_VERIFIED_PIN];
}

#ifdef __cplusplus
}
#endif

#endif
