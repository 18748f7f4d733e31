/* The operating-system seam: everything the lock layers need of the machine.
 *
 * Every operation returns a Windows-style system error number (plat_status), so
 * the link code above keeps its error translations unchanged. Device paths say
 * which backend owns them: "sim:..." paths belong to the simulated locks, all
 * others to the real hidraw backend.
 *
 * Handles (plat_devset, plat_device, named objects, plat_watch) are NULL-safe
 * to close; any other call with a NULL handle answers PLAT_ERROR_INVALID_HANDLE,
 * with another NULL pointer argument PLAT_ERROR_INVALID_PARAMETER.
 *
 * Plain C, no Qt; compiles as C99.
 */
#ifndef VELKOR_PLATFORM_H
#define VELKOR_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t plat_status;

enum {
    PLAT_OK = 0,
    PLAT_ERROR_INVALID_FUNCTION = 1,
    PLAT_ERROR_FILE_NOT_FOUND = 2,
    PLAT_ERROR_ACCESS_DENIED = 5,
    PLAT_ERROR_INVALID_HANDLE = 6,
    PLAT_ERROR_NOT_ENOUGH_MEMORY = 8,
    PLAT_ERROR_GEN_FAILURE = 31,
    PLAT_ERROR_INVALID_PARAMETER = 87,
    PLAT_ERROR_INSUFFICIENT_BUFFER = 122,
    PLAT_ERROR_INVALID_NAME = 123,
    PLAT_ERROR_ALREADY_EXISTS = 183,
    PLAT_WAIT_TIMEOUT = 258,
    PLAT_ERROR_NO_MORE_ITEMS = 259,
    PLAT_ERROR_NOT_OWNER = 288,
    PLAT_ERROR_DEVICE_NOT_CONNECTED = 1167,
    PLAT_ERROR_TIMEOUT = 1460
};

/* Waits as long as the seam allows: on named objects, PLAT_NAMED_WAIT_LIMIT_MS. */
#define PLAT_INFINITE 0xFFFFFFFFu

/* ---- Discovery -------------------------------------------------------- */

/* A device interface class identifier, laid out as a Windows GUID. */
typedef struct plat_guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} plat_guid;

/* The class of HID interfaces. */
void plat_hid_class(plat_guid *out);

/* The present interfaces of one class, fixed when the set is opened. A class
 * that no backend knows gives an empty set. */
typedef struct plat_devset plat_devset;

plat_status plat_devset_open(const plat_guid *interface_class, plat_devset **set);
void plat_devset_close(plat_devset *set);

/* Path of interface number `index`, NUL-terminated. PLAT_ERROR_NO_MORE_ITEMS past
 * the last one; PLAT_ERROR_INSUFFICIENT_BUFFER (with *needed set, terminator
 * included) when `capacity` is too small; `path` may be NULL to ask the size.
 * `needed` may be NULL. */
plat_status plat_devset_interface_path(plat_devset *set, uint32_t index, char *path, size_t capacity,
                                       size_t *needed);

/* Hardware-ID strings of the device of interface number `index`, as a
 * multi-string (each string NUL-terminated, an empty string ends the list),
 * for example "HID\VID_1BC0&PID_0071&REV_0100". A device without hardware IDs
 * gives the empty list (one NUL). Size rules as above. */
plat_status plat_devset_hardware_ids(plat_devset *set, uint32_t index, char *ids, size_t capacity,
                                     size_t *needed);

/* ---- Device I/O ------------------------------------------------------- */
/* A device is used by one thread at a time (the caller serialises, as the link
 * code does with its communication mutex). */

typedef struct plat_device plat_device;

/* PLAT_ERROR_FILE_NOT_FOUND when no present device has this path. */
plat_status plat_device_open(const char *path, plat_device **device);
void plat_device_close(plat_device *device);

/* A value that stays the same while the device at `path` stays plugged in and
 * changes when it is unplugged and plugged again or another device takes the
 * path; the device is not asked. PLAT_ERROR_FILE_NOT_FOUND when no present
 * device has this path. */
plat_status plat_device_generation(const char *path, uint64_t *generation);

/* The one I/O-control code a lock's driver answers; any other code gives
 * PLAT_ERROR_INVALID_FUNCTION. */
#define PLAT_IOCTL_LOCK_EXCHANGE 0x00220068u

/* One I/O-control request: `input` in, up to `output_capacity` bytes out;
 * *output_length never exceeds `output_capacity`. */
plat_status plat_device_ioctl(plat_device *device, uint32_t control_code, const void *input,
                              uint32_t input_length, void *output, uint32_t output_capacity,
                              uint32_t *output_length);

/* HID feature reports; byte 0 of `report` is the report ID (set by the caller
 * for both calls). A lock's reports are PLAT_HID_REPORT_SIZE bytes with IDs 1
 * and 2; another size or ID gives PLAT_ERROR_INVALID_PARAMETER. A device that
 * has gone answers PLAT_ERROR_DEVICE_NOT_CONNECTED. */
#define PLAT_HID_REPORT_SIZE 256u
plat_status plat_hid_set_feature(plat_device *device, const void *report, uint32_t length);
plat_status plat_hid_get_feature(plat_device *device, void *report, uint32_t length);
/* `count` from 2 to 512, as the HID stack accepts. */
plat_status plat_hid_set_num_input_buffers(plat_device *device, uint32_t count);

/* ---- Threads ---------------------------------------------------------- */

/* The calling thread's system-wide identifier (for the HID link's frames). */
uint32_t plat_thread_id(void);

/* ---- Machine-wide named objects --------------------------------------- */
/* Names are those the lock layers derive (digest texts, marker names); any
 * non-empty text, of any length (an empty name gives PLAT_ERROR_INVALID_NAME).
 * Objects of one name are the same object in every process and every thread
 * of the machine, for every user that shares the directory below. A holder
 * that dies releases what it held.
 *
 * They are lock files in the directory named by VELKOR_NAMED_DIR, by default
 * /tmp/velkor-named; files are named by a digest of the object name and kept,
 * so that a name can never reach a path. The directory is trusted only when it
 * is a real directory owned by root or by this user that nobody else can write
 * to, or that has the sticky bit; anything else gives PLAT_ERROR_ACCESS_DENIED.
 * Users share objects through a root-owned sticky directory (the packaging
 * makes /tmp/velkor-named so at boot); a missing directory is made by the
 * first opener: shared (1777) when that is root, else private to the user
 * (0700). In a directory owned by this user only lock files of this user or
 * root count. A lock file that is not a regular file (a symbolic link, a FIFO)
 * or that this user may not open gives PLAT_ERROR_ACCESS_DENIED. A lock file
 * replaced under its name while it was being locked is let go, and the file
 * the name now refers to is locked instead.
 *
 * Every wait on a named object ends after at most PLAT_NAMED_WAIT_LIMIT_MS,
 * PLAT_INFINITE included, with PLAT_ERROR_TIMEOUT: a holder that never lets go
 * (another user's program, a stopped process) cannot stall the waiter. A
 * shorter time-out of the caller's own ends with PLAT_WAIT_TIMEOUT. The limit
 * is a few seconds more than the longest legitimate hold, a login's two
 * exchanges of up to 5 s each. VELKOR_NAMED_WAIT_MS may lower it (never raise it).
 *
 * fork(): a child holds nothing its parent held, and the handles it inherited
 * are dead (every call on them gives PLAT_ERROR_INVALID_HANDLE; closing them
 * only frees them). The child opens its own objects. After exec nothing is
 * inherited at all. */
#define PLAT_NAMED_WAIT_LIMIT_MS 15000u

/* A mutex, owned by the thread that locks it and recursive, like a Windows
 * mutex. Closing the process's last handle of a name releases a hold. A thread
 * that exits while holding it leaves it held until the process ends. */
typedef struct plat_mutex plat_mutex;

plat_status plat_mutex_open(const char *name, plat_mutex **mutex);
void plat_mutex_close(plat_mutex *mutex);
/* PLAT_OK when acquired (also when a dead holder left it), PLAT_WAIT_TIMEOUT or
 * PLAT_ERROR_TIMEOUT (see above). */
plat_status plat_mutex_lock(plat_mutex *mutex, uint32_t timeout_ms);
/* PLAT_ERROR_NOT_OWNER when the calling thread does not hold it. */
plat_status plat_mutex_unlock(plat_mutex *mutex);

/* An existence marker: exists while any handle of it is open, in any process
 * (this one included). */
typedef struct plat_marker plat_marker;

/* Opens (creating if needed) and holds the marker; *existed (may be NULL)
 * tells whether another handle had it open already. Waits (up to the limit)
 * only while another opener is looking. */
plat_status plat_marker_open(const char *name, plat_marker **marker, int *existed);
void plat_marker_close(plat_marker *marker);

/* A reader/writer lock: many readers or one writer, across threads and
 * processes. Read holds may be nested; a waiting writer lets readers of its own
 * process in while any of them still reads. A release without a matching hold
 * gives PLAT_ERROR_NOT_OWNER. */
typedef struct plat_rwlock plat_rwlock;

plat_status plat_rwlock_open(const char *name, plat_rwlock **lock);
void plat_rwlock_close(plat_rwlock *lock);
plat_status plat_rwlock_read(plat_rwlock *lock, uint32_t timeout_ms);
plat_status plat_rwlock_read_release(plat_rwlock *lock);
plat_status plat_rwlock_write(plat_rwlock *lock, uint32_t timeout_ms);
plat_status plat_rwlock_write_release(plat_rwlock *lock);

/* ---- Randomness ------------------------------------------------------- */

/* Bytes from the system's cryptographic random source. */
plat_status plat_random(void *buffer, size_t length);

/* ---- Device-change watch ---------------------------------------------- */
/* Arrival and removal of locks (real and simulated), reported through a file
 * descriptor that the caller's event loop watches; the watch has no thread.
 *
 * Simulated locks: the simulator directory (VELKOR_SIM_DIR, read when the
 * watch opens) is watched for lock files moved or created in (arrival) and
 * moved out or deleted (removal); other files are ignored. A directory that
 * does not exist yet is waited for in its parent: its appearance reports an
 * arrival, its disappearance a removal. Without VELKOR_SIM_DIR, or when not
 * even the parent exists, the watch opens all the same and reports no
 * simulated changes. Lost events (queue overflow) report both bits. */

typedef struct plat_watch plat_watch;

enum { PLAT_CHANGE_ARRIVAL = 1, PLAT_CHANGE_REMOVAL = 2 };

plat_status plat_watch_open(plat_watch **watch);
void plat_watch_close(plat_watch *watch);
/* Readable when changes are pending; -1 for a NULL watch. */
int plat_watch_fd(const plat_watch *watch);
/* Drains what is pending without blocking; *changes receives the
 * PLAT_CHANGE_* bits seen (0 when nothing that concerns locks happened). */
plat_status plat_watch_read(plat_watch *watch, uint32_t *changes);

#ifdef __cplusplus
}
#endif

#endif
