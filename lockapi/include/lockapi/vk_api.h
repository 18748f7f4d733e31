/* Lock command API of the Velkor locks: find the locks attached, open one,
 * verify its PINs and send it commands (device information, files, key
 * operations), and watch for locks being plugged in and out. Plain C99:
 * fixed-width integers and caller-owned buffers.
 *
 * Returns: every operation but a few named below returns a uint32_t status:
 * 0 (VK_SUCCESS) for success, else one of the codes of vk_status.h.
 * vk_status_name gives a code's name, vk_status_text its English text. A
 * failed operation leaves the caller's output buffers and lengths as they
 * were unless its description says otherwise.
 *
 * Errors: every operation checks its arguments before anything is sent to a
 * lock: a bad argument costs nothing on the lock (no PIN try, no byte
 * written). Besides the errors each operation lists, any operation on a
 * handle may answer VK_ERROR_INVALID_HANDLE (the handle is not open),
 * VK_ERROR_DEVICE_BUSY_TIMEOUT (another thread or program kept the lock busy
 * past the wait limit), VK_ERROR_MALLOC_MEMORY (memory ran out), the link's
 * errors (VK_ERROR_COMMUNICATION, VK_ERROR_TIMEOUT, VK_ERROR_NO_DEVICE) and
 * the lock's own statuses, which pass through unchanged: VK_ERROR_PRIVILEGE
 * when the PIN that the command needs has not been verified, VK_ERROR_PARAM,
 * VK_ERROR_DATA_LENGTH and the others from 0xA001 to 0xA022.
 *
 * PIN: commands run at the PIN level the lock's session has reached with
 * vk_verify_pin: none, user PIN or developer PIN (which includes what the
 * user PIN allows). The lock decides what needs which level; what each
 * operation below says is what the locks of the family ask for.
 *
 * Threads: any thread may call any operation, on any handle. Operations on
 * one handle run one after another: each holds the handle for its whole
 * length, so the commands of one operation (a file read in pieces, say) are
 * never interleaved with another thread's. No call waits for ever: a call
 * that waits for another thread or program gives up after 15 seconds in all
 * (less when the environment variable VELKOR_NAMED_WAIT_MS asks for less)
 * with VK_ERROR_DEVICE_BUSY_TIMEOUT. The library keeps no secret it was
 * given longer than the call, except the login value. */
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

/* Information record of a file on a lock, 29 bytes, as vk_list_files and
 * vk_get_file_info fill it and vk_create_file takes it. */
typedef struct st_vk_lock_file_info st_vk_lock_file_info;
struct st_vk_lock_file_info {
    uint8_t reserved; /* as the lock returns it; callers set 0 */
    uint8_t type;     /* 0 data file, 1 executable file, 2 key file */
    uint16_t access;  /* user access: 0 none, 1 read-only, 2 read-write */
    uint32_t size;    /* bytes */
    uint32_t time;    /* last modification, seconds since 1970 (UTC) */
    char name[17];    /* 1 to 16 bytes, zero-terminated */
};

/* One attached lock, 1052 bytes, as vk_enum_locks reports it and vk_open
 * takes it. A descriptor that carries only a PID (all else zero) opens the
 * first attached lock with that PID. */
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

/* Lists the locks attached now: real locks, and simulated ones once
 * vk_use_simulated_locks turned them on. A lock whose identity could not be
 * read is listed all the same, with sixteen 0xFF bytes as its device_id
 * (see vk_identify_locks).
 *
 * descs: the array to fill, cleared by the caller; NULL only counts.
 * max_count: the array's length, 1 to 128.
 * count: receives the number of descriptors filled, at most max_count
 * (locks beyond it are left out); with descs NULL, the number of locks.
 * Returns: 0, also when no lock is attached (*count 0).
 * PIN: none; nothing is opened.
 * Errors: VK_ERROR_PARAM for count NULL or max_count out of range.
 * Threads: any thread; waits at most the wait limit for locks that other
 * programs keep busy. */
uint32_t vk_enum_locks(st_vk_lock_desc *descs, uint32_t max_count, uint32_t *count);

/* Identifies the locks whose identity vk_enum_locks could not read (it stops
 * reading at the first lock that fails and leaves the device identifiers of
 * the rest as sixteen 0xFF bytes): each such descriptor's lock is asked for
 * its PID and identifier over its own path, all of them at once, so that one
 * lock that does not answer hides none of the others and delays only itself.
 * A lock this process read since it was last plugged in is answered from
 * what was read, and one that could not be read moments ago (within the wait
 * limit) is not asked again: its status says why it could not.
 *
 * descs: descriptors as vk_enum_locks filled them; those identified now get
 * their PID and device_id.
 * count: the number of descriptors, 1 to 128.
 * statuses: count statuses; statuses[i] receives 0 for a lock identified,
 * now or by the enumeration, else why its lock could not be identified (its
 * descriptor then stays as it was).
 * Returns: 0 once every lock was asked, whatever each one answered.
 * PIN: none; nothing is opened.
 * Errors: VK_ERROR_PARAM for descs or statuses NULL or count out of range;
 * VK_ERROR_MALLOC_MEMORY; the core's status when the locks could not be
 * asked at all.
 * Threads: any thread; the whole call ends within the wait limit, a lock
 * that another program keeps busy giving VK_ERROR_DEVICE_BUSY_TIMEOUT. */
uint32_t vk_identify_locks(st_vk_lock_desc *descs, uint32_t count, uint32_t *statuses);

/* For development tools and tests: turns simulated locks on for the whole
 * process, or off again. Until a program calls this, the library sees real
 * locks only, whatever its environment says. Every enumeration, open and
 * device watch of the process follows it, the core's calls included;
 * handles open already keep their lock, and a watch keeps the directory it
 * was opened with.
 *
 * directory: the simulator directory, as velkor-sim keeps its locks (it need
 * not exist yet); NULL turns simulated locks off.
 * Returns: 0.
 * PIN: none.
 * Errors: VK_ERROR_PARAM for an empty directory; VK_ERROR_MALLOC_MEMORY.
 * Threads: any thread; calls that run meanwhile see the setting before or
 * after. */
uint32_t vk_use_simulated_locks(const char *directory);

/* Opens the lock of desc and logs in to it with the login value (see
 * vk_set_login_value); the session starts with no PIN verified. Openers of
 * one lock in one process share one handle, which stays open until each of
 * them has closed it with vk_close.
 *
 * desc: a descriptor from vk_enum_locks (its device_id and path name the
 * lock, its PID must still be the lock's), or one that carries only a PID,
 * which opens the first attached lock with that PID.
 * mode: VK_OPEN_SHARED (other programs may open the lock in shared mode
 * too) or VK_OPEN_EXCLUSIVE (no other program may open it).
 * handle: receives the handle, never 0. When it holds the handle of an
 * earlier open of the same lock, it is kept as it is and no second opener
 * is counted.
 * Returns: 0 with the lock open.
 * PIN: none.
 * Errors: VK_ERROR_PARAM for desc or handle NULL or another mode;
 * VK_ERROR_NO_PID_DEVICE when no attached lock has the PID;
 * VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN or VK_ERROR_ALREADY_SHARED_LOGIN when
 * this or another process holds the lock open in the other mode (of two
 * processes opening at once, never both get modes that exclude each other);
 * VK_ERROR_SYSTEM_FILE_INVALID_ACCESS when this user may not use the lock;
 * VK_ERROR_NO_DEVICE when it is gone; VK_ERROR_KEYEXCHANGE_FAILED or the
 * lock's status when the login is refused; VK_ERROR_MALLOC_MEMORY also when
 * all 256 handles of the process are in use.
 * Threads: any thread; an open waits while another thread of the process
 * opens or closes the same lock. */
uint32_t vk_open(const st_vk_lock_desc *desc, uint32_t mode, uint32_t *handle);
/* Closes one opener's use of a handle. The last vk_close of a handle waits
 * for the operations that other threads run on it, then logs out and closes
 * the lock; the handle is invalid afterwards (a later open may reuse its
 * number).
 *
 * handle: a handle from vk_open.
 * Returns: 0.
 * PIN: none; the verified PIN level goes with the lock's last session.
 * Errors: VK_ERROR_INVALID_HANDLE when the handle is not open.
 * Threads: any thread; operations that other threads start on the handle
 * after its last vk_close fail with VK_ERROR_INVALID_HANDLE. */
uint32_t vk_close(uint32_t handle);

/* Sets the login value that vk_open presents to the lock; "27182818" until
 * set. Kept in the library's memory only, never written anywhere; applies
 * to later opens.
 *
 * value: the login value's bytes.
 * length: 8.
 * Returns: 0.
 * PIN: none.
 * Errors: VK_ERROR_PARAM for value NULL; VK_ERROR_DATA_LENGTH for another
 * length.
 * Threads: any thread; an open that runs meanwhile uses the old or the new
 * value. */
uint32_t vk_set_login_value(const void *value, uint32_t length);

/* Sends one raw command record to the lock's resident program, the way
 * every operation of this API does; for commands the API has no call for.
 *
 * handle: an open handle.
 * entry_type: the record's entry type, VK_ENTRY_TYPE.
 * header_word: the opcode (bits 0-7), flag (8-15) and payload length
 * (16-31).
 * payload: the payload; NULL only for length 0.
 * reply_header: receives the 8-byte reply header (echo, u16 status, u16
 * data length).
 * reply_data: receives the reply's data; may be NULL (the data is then
 * dropped).
 * reply_capacity: the size of reply_data.
 * Returns: the lock's status from the reply header: 0, or the status it
 * answered (0xA001 to 0xA022, anything else VK_ERROR_OTHER).
 * PIN: what the command needs.
 * Errors: VK_ERROR_PARAM for reply_header NULL or payload NULL with a
 * length; VK_ERROR_INSUFFICIENT_BUFFER when the reply's data does not fit;
 * VK_ERROR_RET_DATA_FORMAT or VK_ERROR_DATA_LENGTH for a malformed reply.
 * Threads: any thread. */
uint32_t vk_transact(uint32_t handle, uint32_t entry_type, uint32_t header_word, const void *payload,
                     void *reply_header, void *reply_data, uint32_t reply_capacity);

/* Verifies a PIN on the lock, which raises the session's PIN level (see
 * vk_get_device_status). A wrong PIN costs one of its tries; the right one
 * gives them all back.
 *
 * handle: an open handle.
 * pin_type: VK_PIN_USER or VK_PIN_DEVELOPER.
 * pin: zero-terminated, 8 characters for the user PIN, 24 for the developer
 * PIN; not kept.
 * Returns: 0 when the lock accepted the PIN.
 * PIN: none.
 * Errors: VK_ERROR_PARAM for handle 0, pin NULL or another type;
 * VK_ERROR_PIN_LENGTH for a PIN of another length (sent to nobody, no try
 * spent); from the lock VK_ERROR_PIN for a wrong PIN, VK_ERROR_DEVICE_BLOCK
 * once no tries are left.
 * Threads: any thread; the level belongs to the lock's session, which all
 * openers of the lock in the process share. */
uint32_t vk_verify_pin(uint32_t handle, uint8_t pin_type, const char *pin);
/* Changes a PIN and sets its retry limit, and with it its tries left.
 *
 * handle: an open handle.
 * pin_type: VK_PIN_USER or VK_PIN_DEVELOPER.
 * retry_limit: 1 to 15 tries, or 0 for no limit.
 * old_pin: the current PIN, zero-terminated (8 or 24 characters). The old
 * user PIN may be NULL or empty once the developer PIN has been verified:
 * this is how the developer sets, and so unblocks, the user PIN.
 * new_pin: the new PIN, zero-terminated, of the same length.
 * Returns: 0 when the lock took the new PIN.
 * PIN: the old PIN, or the developer PIN verified.
 * Errors: VK_ERROR_PARAM for handle 0, new_pin NULL, old_pin NULL for the
 * developer PIN, another type or retry_limit above 15; VK_ERROR_PIN_LENGTH
 * for a PIN of another length (nothing sent); from the lock VK_ERROR_PIN for
 * a wrong old PIN (one try spent), VK_ERROR_DEVICE_BLOCK once no tries are
 * left.
 * Threads: any thread. */
uint32_t vk_change_pin(uint32_t handle, uint8_t pin_type, uint16_t retry_limit, const char *old_pin,
                       const char *new_pin);

/* Reads one information item of the lock (VK_INFO_*), or all of them but
 * the housing number as one 44-byte record.
 *
 * handle: an open handle.
 * item: 0 to 9, or VK_INFO_ALL_ITEMS.
 * buffer: receives the item.
 * capacity: the buffer's size in, the item's length out.
 * Returns: 0 with the item in buffer.
 * PIN: none.
 * Errors: VK_ERROR_PARAM for handle 0 or buffer or capacity NULL (the lock
 * answers it too for an item it does not have); VK_ERROR_INSUFFICIENT_BUFFER
 * when the item does not fit (VK_INFO_ALL_ITEMS: a capacity below 44, nothing
 * sent); VK_ERROR_RET_DATA_FORMAT when an item of VK_INFO_ALL_ITEMS comes
 * back with another size. For VK_INFO_ALL_ITEMS nothing is delivered unless
 * every item was read.
 * Threads: any thread; the nine reads of VK_INFO_ALL_ITEMS are one
 * operation. */
uint32_t vk_get_device_info(uint32_t handle, uint8_t item, void *buffer, uint32_t *capacity);
/* Reads the lock's 12-byte status block: u16 tries left of the user PIN and
 * of the developer PIN, u16 retry limits of each (0xFFFF for none), u8 open
 * sessions, u8 switch value, u8 verified PIN level (0 none, 1 user, 2
 * developer), u8 0.
 *
 * handle: an open handle.
 * status12: receives the 12 bytes.
 * Returns: 0.
 * PIN: none.
 * Errors: VK_ERROR_PARAM for handle 0 or status12 NULL;
 * VK_ERROR_RET_DATA_FORMAT when the lock answers with another length.
 * Threads: any thread. */
uint32_t vk_get_device_status(uint32_t handle, void *status12);
/* Reads or sets the lock's one-byte switch.
 *
 * handle: an open handle.
 * mode: 0 reads the switch, 1 sets it.
 * value: for mode 1, the new value in its first byte; else unused.
 * value_length: for mode 1, not 0.
 * buffer: receives up to capacity bytes of the reply (the switch value as
 * u32); may be NULL.
 * capacity: the buffer's size.
 * length: receives the reply's length; may be NULL.
 * Returns: 0.
 * PIN: none to read; the developer PIN to set.
 * Errors: VK_ERROR_PARAM for handle 0, another mode or value NULL in mode 1;
 * VK_ERROR_DATA_LENGTH for value_length 0 in mode 1;
 * VK_ERROR_INSUFFICIENT_BUFFER when the reply does not fit.
 * Threads: any thread. */
uint32_t vk_device_switch(uint32_t handle, uint8_t mode, const void *value, uint32_t value_length,
                          void *buffer, uint32_t capacity, uint32_t *length);
/* Makes the lock derive its PID from a seed and keep it; the same seed gives
 * every lock the same PID. Read the new PID back with VK_INFO_PID.
 *
 * handle: an open handle.
 * seed: the seed's bytes.
 * seed_length: 4 to 32.
 * Returns: 0 when the lock took the seed.
 * PIN: the developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, seed NULL or a length out of range;
 * from the lock VK_ERROR_INVALID_SEED and VK_ERROR_SEED_CHECK for a seed it
 * refuses.
 * Threads: any thread. */
uint32_t vk_set_pid(uint32_t handle, const void *seed, uint32_t seed_length);
/* Returns the lock to its factory state: its PINs, retry limits and tries,
 * no files (key files wiped), switch 0, no PIN verified. Its identity stays:
 * PID, serial number, login value.
 *
 * handle: an open handle.
 * Returns: 0 once the lock was reset.
 * PIN: the developer PIN (the locks also allow it with a blocked developer
 * PIN, as the one way back).
 * Errors: VK_ERROR_PARAM for handle 0.
 * Threads: any thread. */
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

/* Lists the files on the lock. File names, here and below, are 1 to 16
 * bytes, zero-terminated.
 *
 * handle: an open handle.
 * infos: receives the files' records in the lock's order; NULL only
 * counts: vk_list_files(h, NULL, 0, &n).
 * capacity: the number of records infos holds (ignored when it is NULL).
 * count: receives the number of files, also with VK_ERROR_FILE_COUNT_MAX.
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, count NULL, or infos with capacity 0;
 * VK_ERROR_FILE_COUNT_MAX when there are more files than capacity, or more
 * than VK_MAX_LISTED_FILES (counted as VK_MAX_LISTED_FILES + 1): nothing is
 * filled; VK_ERROR_FILE_NAME_LEN or VK_ERROR_RET_DATA_FORMAT for a listing
 * the lock garbled.
 * Threads: any thread; the listing is one operation. */
uint32_t vk_list_files(uint32_t handle, st_vk_lock_file_info *infos, uint32_t capacity, uint32_t *count);
/* Reads the information record of one file.
 *
 * handle: an open handle.
 * name: the file's name.
 * info: receives the record.
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0 or name or info NULL;
 * VK_ERROR_FILE_NAME_LEN for an empty or longer name; VK_ERROR_FILE_NOT_FOUND
 * when there is no such file; VK_ERROR_RET_DATA_FORMAT for a short record.
 * Threads: any thread. */
uint32_t vk_get_file_info(uint32_t handle, const char *name, st_vk_lock_file_info *info);
/* Creates a file of a fixed size, filled with zeros; the lock reserves the
 * size at once.
 *
 * handle: an open handle.
 * info: the name (its first 16 bytes), type (VK_FILE_DATA or VK_FILE_KEY),
 * user access (VK_ACCESS_*) and size; the time is the host's current time.
 * Returns: 0 once the file exists.
 * PIN: the developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, info NULL, another type or access;
 * VK_ERROR_FILE_EXISTS when a file has the name;
 * VK_ERROR_INSUFFICIENT_DEVICE_SPACE when the lock has no room for it.
 * Threads: any thread. */
uint32_t vk_create_file(uint32_t handle, const st_vk_lock_file_info *info);
/* Deletes a file; the lock wipes its contents.
 *
 * handle: an open handle.
 * name: the file's name.
 * Returns: 0 once the file is gone.
 * PIN: the developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0 or name NULL; VK_ERROR_FILE_NAME_LEN;
 * VK_ERROR_FILE_NOT_FOUND.
 * Threads: any thread. */
uint32_t vk_delete_file(uint32_t handle, const char *name);
/* Reads bytes of a data file, within its size, as many commands as
 * 1900-byte pieces, which no other thread's command on the handle comes
 * between.
 *
 * handle: an open handle.
 * name: the file's name.
 * offset: where to start, from the file's start.
 * length: the number of bytes, not 0.
 * buffer: receives length bytes. On failure the pieces before the one that
 * failed have been written to it.
 * Returns: 0 with all length bytes read.
 * PIN: the user PIN when the file's access is VK_ACCESS_READ_ONLY or
 * VK_ACCESS_READ_WRITE, else the developer PIN. Key files are never read.
 * Errors: VK_ERROR_PARAM for handle 0, name or buffer NULL or length 0;
 * VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for a range past 4 GiB or a
 * short piece; from the lock VK_ERROR_FILE_RANGE for a range past the file's
 * end, VK_ERROR_FILE_PRIVILEGE when the file forbids it;
 * VK_ERROR_FILE_NOT_FOUND.
 * Threads: any thread. */
uint32_t vk_read_file(uint32_t handle, const char *name, uint32_t offset, uint32_t length, void *buffer);
/* Writes bytes into a file, within its size, as many commands as 1900-byte
 * pieces, which no other thread's command on the handle comes between. A
 * write that fails part-way leaves the pieces before it written; nothing is
 * rolled back. Writing a key file's bytes imports its key.
 *
 * handle: an open handle.
 * name: the file's name.
 * offset: where to start, from the file's start.
 * length: the number of bytes, not 0.
 * data: the bytes.
 * Returns: 0 with all length bytes written.
 * PIN: the user PIN for a data file of access VK_ACCESS_READ_WRITE, else
 * the developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0 or name or data NULL;
 * VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for length 0 or a range past
 * 4 GiB; from the lock VK_ERROR_FILE_RANGE for a range past the file's end,
 * VK_ERROR_FILE_PRIVILEGE when the file forbids it, VK_ERROR_FILE_NOT_FOUND.
 * Threads: any thread. */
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

/* Encrypts with the AES key of key file key_name; the lock computes and the
 * key never leaves it. No padding: as much output as input. A message longer
 * than one command takes (1888 bytes) goes in pieces, which in CBC mode
 * chain as one message.
 *
 * handle: an open handle.
 * key_name: the key file's name.
 * mode: VK_MODE_ECB or VK_MODE_CBC.
 * iv16: for CBC, the 16-byte IV; else unused.
 * input: the data, a nonzero multiple of 16 bytes long.
 * input_length: its length.
 * output: receives the result; may be input.
 * output_length: the output's capacity in (at least input_length), the
 * result's length out (left as it was on failure, when output may hold the
 * pieces done).
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, a pointer NULL, another mode, or iv16
 * NULL with CBC; VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for a length
 * that is 0 or no multiple of 16, or more than the capacity; from the lock
 * VK_ERROR_FILE_NOT_FOUND (no such key file), VK_ERROR_KEY_FILE (not a key
 * file or unreadable), VK_ERROR_KEY_TYPE (not an AES key).
 * Threads: any thread. */
uint32_t vk_sym_encrypt(uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                        const void *input, uint32_t input_length, void *output, uint32_t *output_length);
/* Decrypts what vk_sym_encrypt encrypted, with the same key file, mode and
 * IV; a message longer than 1888 bytes goes in pieces as there.
 *
 * handle: an open handle.
 * key_name: the key file's name.
 * mode: VK_MODE_ECB or VK_MODE_CBC.
 * iv16: for CBC, the 16-byte IV; else unused.
 * input: the cipher text, a nonzero multiple of 16 bytes long.
 * input_length: its length.
 * output: receives the plain text; may be input.
 * output_length: the output's capacity in (at least input_length), the
 * plain text's length out (left as it was on failure).
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: those of vk_sym_encrypt.
 * Threads: any thread. */
uint32_t vk_sym_decrypt(uint32_t handle, const char *key_name, uint8_t mode, const void *iv16,
                        const void *input, uint32_t input_length, void *output, uint32_t *output_length);
/* Encrypts with the RSA key (1024 or 2048 bits) of key file key_name.
 *
 * handle: an open handle.
 * key_name: the key file's name, a public or private key.
 * padding: VK_PADDING_PKCS1 or VK_PADDING_NONE.
 * input: at most 245 bytes with PKCS #1 padding (the lock: the modulus'
 * length less 11), without padding exactly the modulus' length.
 * input_length: its length.
 * output: receives the result, the modulus' length.
 * output_length: the output's capacity in, the result's length out.
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, a pointer NULL or another padding;
 * VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for too much input or a
 * capacity of 0; VK_ERROR_INSUFFICIENT_BUFFER when the result does not
 * fit; from the lock VK_ERROR_FILE_NOT_FOUND, VK_ERROR_KEY_FILE,
 * VK_ERROR_KEY_TYPE, VK_ERROR_ALG_TYPE (not an RSA key), VK_ERROR_DATA_LENGTH.
 * Threads: any thread. */
uint32_t vk_rsa_encrypt(uint32_t handle, const char *key_name, uint8_t padding, const void *input,
                        uint32_t input_length, void *output, uint32_t *output_length);
/* Decrypts with the private RSA key of key file key_name what
 * vk_rsa_encrypt encrypted.
 *
 * handle: an open handle.
 * key_name: the key file's name, a private key.
 * padding: VK_PADDING_PKCS1 or VK_PADDING_NONE, as the text was encrypted.
 * input: the cipher text.
 * input_length: exactly the modulus' length, 128 or 256 bytes.
 * output: receives the plain text.
 * output_length: the output's capacity in, the plain text's length out.
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: those of vk_rsa_encrypt; VK_ERROR_DATA_LENGTH for another input
 * length; from the lock VK_ERROR_DATA_INFO when the padding does not check
 * out, VK_ERROR_KEY_TYPE for a public key.
 * Threads: any thread. */
uint32_t vk_rsa_decrypt(uint32_t handle, const char *key_name, uint8_t padding, const void *input,
                        uint32_t input_length, void *output, uint32_t *output_length);
/* Signs with the private key (RSA: PKCS #1 v1.5; EC: DER ECDSA) of key file
 * key_name.
 *
 * handle: an open handle.
 * key_name: the key file's name.
 * hash: VK_HASH_MD5, VK_HASH_SHA1, VK_HASH_SHA256, or VK_HASH_PREHASHED for
 * data that already is a digest (16, 20 or 32 bytes).
 * data: the data to sign.
 * data_length: 1 to 1644.
 * signature: receives the signature.
 * signature_length: the signature's capacity in, its length out.
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, a pointer NULL or another hash;
 * VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for a length out of range or
 * a capacity of 0; VK_ERROR_INSUFFICIENT_BUFFER when the signature does not
 * fit; from the lock VK_ERROR_FILE_NOT_FOUND, VK_ERROR_KEY_FILE,
 * VK_ERROR_KEY_TYPE (no private key), VK_ERROR_HASH_TYPE.
 * Threads: any thread. */
uint32_t vk_sign(uint32_t handle, const char *key_name, uint8_t hash, const void *data, uint32_t data_length,
                 void *signature, uint32_t *signature_length);
/* Has the lock verify a signature with the key of key file key_name.
 *
 * handle: an open handle.
 * key_name: the key file's name, a public or private key.
 * hash: as for vk_sign.
 * message: the message signed.
 * message_length: its length, at most 256.
 * signature: the signature.
 * signature_length: its length, at most 1644.
 * Returns: 0 when the lock accepts the signature.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0, a pointer NULL or another hash;
 * VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for a length out of range;
 * from the lock VK_ERROR_REQ_IDENTIFY when the signature does not verify,
 * VK_ERROR_FILE_NOT_FOUND, VK_ERROR_KEY_FILE, VK_ERROR_KEY_TYPE.
 * Threads: any thread. */
uint32_t vk_verify(uint32_t handle, const char *key_name, uint8_t hash, const void *message,
                   uint32_t message_length, const void *signature, uint32_t signature_length);
/* Computes an HMAC-SHA-256 with the HMAC key of key file key_name. Data
 * longer than one command takes (1900 bytes) goes in stages that no command
 * of another thread or program comes between.
 *
 * handle: an open handle.
 * key_name: the key file's name.
 * data: the message.
 * data_length: its length, at least 1.
 * output: receives the HMAC (32 bytes).
 * output_length: the output's capacity in, the HMAC's length out.
 * Returns: 0.
 * PIN: the user or developer PIN.
 * Errors: VK_ERROR_PARAM for handle 0 or a pointer NULL;
 * VK_ERROR_FILE_NAME_LEN; VK_ERROR_DATA_LENGTH for data_length or a capacity
 * of 0; VK_ERROR_INSUFFICIENT_BUFFER when the HMAC does not fit; from the
 * lock VK_ERROR_FILE_NOT_FOUND, VK_ERROR_KEY_TYPE (not an HMAC key).
 * Threads: any thread. */
uint32_t vk_hmac(uint32_t handle, const char *key_name, const void *data, uint32_t data_length, void *output,
                 uint32_t *output_length);

/* Device-change watch: tells when locks arrive or leave (real locks through
 * udev, simulated ones in the simulator directory). It has no thread of its
 * own: poll or select on vk_watch_fd and call vk_watch_read when it is
 * readable, then enumerate again. Any failure of vk_watch_read means changes
 * may have been missed: enumerate again and stop watching. One watch is
 * used by one thread at a time; several watches are independent. */
typedef struct vk_watch vk_watch;

#define VK_CHANGE_ARRIVAL 1u
#define VK_CHANGE_REMOVAL 2u

/* Opens a device-change watch. Changes are reported from the moment it is
 * open: enumerate after opening it, so that no lock plugged in between is
 * missed.
 *
 * watch: receives the watch, to close with vk_watch_close; NULL on failure.
 * Returns: 0.
 * PIN: none.
 * Errors: VK_ERROR_INVALID_PARAMETER for watch NULL;
 * VK_ERROR_NOT_ENOUGH_MEMORY; VK_ERROR_SYSTEM_FILE_INVALID_ACCESS when the
 * system refuses the watch; VK_ERROR_DEVICE_ERROR for any other failure.
 * Threads: any thread. */
uint32_t vk_watch_open(vk_watch **watch);
/* The watch's file descriptor, readable while changes are pending; to poll
 * or select on, never to read or close.
 *
 * watch: an open watch.
 * Returns: the descriptor; -1 for watch NULL.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
int vk_watch_fd(const vk_watch *watch);
/* Takes what is pending without blocking.
 *
 * watch: an open watch.
 * changes: receives VK_CHANGE_ARRIVAL and VK_CHANGE_REMOVAL bits: 0 when
 * nothing that concerns locks happened; both when events were lost.
 * Returns: 0.
 * PIN: none.
 * Errors: VK_ERROR_INVALID_HANDLE for watch NULL; VK_ERROR_INVALID_PARAMETER
 * for changes NULL; VK_ERROR_NOT_ENOUGH_MEMORY,
 * VK_ERROR_SYSTEM_FILE_INVALID_ACCESS or VK_ERROR_DEVICE_ERROR when the
 * watch failed: enumerate again and close it.
 * Threads: one thread at a time per watch. */
uint32_t vk_watch_read(vk_watch *watch, uint32_t *changes);
/* Closes a watch and frees it.
 *
 * watch: an open watch, or NULL (nothing happens).
 * Returns: nothing.
 * PIN: none.
 * Errors: none.
 * Threads: no other thread may use the watch meanwhile or after. */
void vk_watch_close(vk_watch *watch);

/* The version of the SDK these headers belong to; vk_library_version() tells
 * the library's at run time. */
#define VK_VERSION_MAJOR 1
#define VK_VERSION_MINOR 0
#define VK_VERSION_PATCH 0
/* One number to compare: VK_VERSION_NUMBER >= VK_VERSION_OF(1, 2, 0). */
#define VK_VERSION_OF(major, minor, patch) ((major)*10000L + (minor)*100L + (patch))
#define VK_VERSION_NUMBER VK_VERSION_OF(VK_VERSION_MAJOR, VK_VERSION_MINOR, VK_VERSION_PATCH)

/* The lock library's version, as it runs.
 *
 * Returns: "MAJOR.MINOR.PATCH", in static storage.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
const char *vk_library_version(void);

/* The name of a status of this API, as vk_status.h defines it.
 *
 * status: a status of this API.
 * Returns: the name ("VK_ERROR_PIN" for 0xA006) in static storage; NULL for
 * a code vk_status.h does not define.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
const char *vk_status_name(uint32_t status);

/* The English text of a status, as lockErrorText gives it in English.
 *
 * status: a status of this API.
 * Returns: the text ("PIN error" for 0xA006) in static storage; "unknown
 * error" for a code without one.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
const char *vk_status_text(uint32_t status);

/* Levels of the lines a log hook receives:
 * - VK_LOG_EXCHANGE: one command to a lock and its answer: the handle, the
 *   command (its name and opcode), its flag, the bytes sent, the status, the
 *   bytes back and the time the exchange took in milliseconds;
 * - VK_LOG_DETAIL: the calls around the exchanges: each open (path, mode,
 *   status, handle, time), close, enumeration and identification.
 * A line names commands, lengths and statuses only: never a PIN, key, login
 * value, seed or any other byte of a command's payload or a reply's data. */
#define VK_LOG_EXCHANGE 1u
#define VK_LOG_DETAIL 2u

/* A log hook: level is VK_LOG_EXCHANGE or VK_LOG_DETAIL; line is one line
 * without a line end, valid during the call only; context is the one given
 * to vk_set_log_handler. */
typedef void (*vk_log_handler)(uint32_t level, const char *line, void *context);

/* Sets the log hook that tells the program of each exchange with a lock, one
 * line of text at a time, for tracing (velkor-cli -v prints these lines).
 *
 * handler: the hook, or NULL to take the hook away.
 * context: passed to every call of the hook.
 * Returns: 0 when set; once it returns, the hook it replaced is not running
 * and is not called again.
 * PIN: none.
 * Errors: VK_ERROR_PARAM when called from inside the hook.
 * Threads: any thread. The hook runs on the thread whose call made the
 * exchange, after the exchange; calls of the hook never overlap (the library
 * holds a lock of its own around them), so it should return soon and must
 * not wait for another thread's use of the lock API. Calls of the lock API
 * it makes itself are not logged. */
uint32_t vk_set_log_handler(vk_log_handler handler, void *context);

/* Languages of lockErrorText; any value other than Chinese gives English. */
#define VK_LANGUAGE_CHINESE 1
#define VK_LANGUAGE_ENGLISH 2

/* The built-in message of a status in English or Chinese, worded as the
 * lock family always has.
 *
 * status: a status of this API (the low part, without 0x02000000).
 * language: VK_LANGUAGE_CHINESE or VK_LANGUAGE_ENGLISH.
 * Returns: the message, UTF-8, in static storage; "unknown error" / "未知错误"
 * for a code without one.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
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

/* The length of the piece of a transfer in pieces: where every transfer in
 * pieces cuts.
 *
 * done: the bytes already sent or read.
 * total: the bytes of the whole transfer.
 * Returns: the next piece's length, at most VK_PIECE_BYTES; 0 once all are done.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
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

/* Whether a lock kind names a control lock (else a user lock).
 *
 * kind: the byte of VK_INFO_LOCK_KIND.
 * Returns: nonzero when every bit of VK_LOCK_KIND_CONTROL is set.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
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

/* One PIN type's word of a pair of u16, as VK_INFO_TRIES_LEFT and the status
 * block hold them.
 *
 * pair: four bytes, the user PIN's u16 first, little-endian.
 * pin_type: VK_PIN_USER; any other value gives the developer PIN's word.
 * Returns: the word.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
static inline uint16_t vk_pin_word(const uint8_t *pair, uint8_t pin_type) {
    const uint8_t *word = pair + (pin_type == VK_PIN_USER ? 0 : 2);
    return VK_U16(word[0] | (word[1] << 8));
}

/* The PIN level verified on the lock, from its status block.
 *
 * status12: the VK_STATUS_BLOCK_SIZE bytes of vk_get_device_status.
 * Returns: VK_PIN_USER, VK_PIN_DEVELOPER, or another value for neither.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
static inline uint8_t vk_status_verified_pin(const uint8_t *status12) {
    return status12[VK_STATUS_VERIFIED_PIN];
}

#ifdef __cplusplus
}
#endif

#endif
