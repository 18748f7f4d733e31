/* The operating-system seam: everything the lock layers need of the machine.
 *
 * Every operation returns a Windows-style system error number (plat_status), so
 * the link code above keeps its error translations unchanged. Device paths say
 * which backend owns them: "sim:..." paths belong to the simulated locks, all
 * others to the real hidraw backend.
 *
 * Handles (plat_devset, plat_device, mutexes, markers, plat_watch) are NULL-safe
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

/* Waits as long as the seam allows: on a lock's mutex and markers, PLAT_NAMED_WAIT_LIMIT_MS. */
#define PLAT_INFINITE 0xFFFFFFFFu

/* ---- Simulated locks -------------------------------------------------- */

/* Simulated locks are seen (discovered, opened, watched) only in a process
 * that turned them on with their simulator directory; off again with NULL.
 * The environment plays no part. A non-empty path, which need not exist yet;
 * an empty one gives PLAT_ERROR_INVALID_PARAMETER. Devices open already keep
 * theirs; a watch takes the directory of the moment it opens. Thread-safe. */
plat_status plat_use_simulated_locks(const char *directory);

/* 1 when `path` names a simulated lock's interface, else 0 (also for NULL). */
int plat_path_is_simulated(const char *path);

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

/* The plug generation (see plat_device_generation) of the device of
 * interface number `index`, as it was when the set was opened, so that a
 * caller need not look at every device again. PLAT_ERROR_FILE_NOT_FOUND when
 * the device had none to go by. */
plat_status plat_devset_generation(plat_devset *set, uint32_t index, uint64_t *generation);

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

/* The plug generation of the device `device` was opened on, as it was at the
 * open; the device is not asked. PLAT_ERROR_FILE_NOT_FOUND when the device
 * had none to go by. */
plat_status plat_device_plug_generation(plat_device *device, uint64_t *generation);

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

/* ---- Machine-wide locks of a lock ---------------------------------------- */
/* The objects that keep threads and programs apart on one lock live on the
 * lock's own node, as open-file-description byte-range locks (F_OFD_SETLK),
 * one byte per object: the hidraw node of a real lock, the lock file of a
 * simulated one. Only a user who may open the node for reading and writing
 * can take or hold them; there is nothing beside the lock to plant, replace
 * or remove, and they go with the device. Objects of one node and kind are
 * the same object in every process and every thread of the machine (two paths
 * of one node, a simulated lock's two links, share them); a holder that dies
 * releases what it held. A simulated lock's file keeps its objects through an
 * unplug and plug: they are still those of the programs that had it open.
 *
 * Opening: PLAT_ERROR_INVALID_PARAMETER for an object that is not one below,
 * PLAT_ERROR_FILE_NOT_FOUND when no present lock has the path,
 * PLAT_ERROR_ACCESS_DENIED when this user may not open its node.
 *
 * Every wait on an object ends after at most PLAT_NAMED_WAIT_LIMIT_MS,
 * PLAT_INFINITE included, with PLAT_ERROR_TIMEOUT: a holder that never lets go
 * (a stopped process) cannot stall the waiter. A shorter time-out of the
 * caller's own ends with PLAT_WAIT_TIMEOUT. VELKOR_NAMED_WAIT_MS may lower
 * the limit (never raise it).
 *
 * fork(): a child holds nothing its parent held, and the handles it inherited
 * are dead (every call on them gives PLAT_ERROR_INVALID_HANDLE; closing them
 * only frees them). The child opens its own objects. After exec nothing is
 * inherited at all. */
#define PLAT_NAMED_WAIT_LIMIT_MS 15000u

/* The limit in force: PLAT_NAMED_WAIT_LIMIT_MS, or the shorter one
 * VELKOR_NAMED_WAIT_MS asks for. */
uint32_t plat_wait_limit_ms(void);

enum {
    PLAT_OBJECT_COMMUNICATION = 0,   /* the communication mutex */
    PLAT_OBJECT_EXCLUSIVE_LOGIN = 1, /* the marker of exclusive opens */
    PLAT_OBJECT_SHARED_LOGIN = 2     /* the marker of shared opens */
};

/* A mutex, owned by the thread that locks it and recursive, like a Windows
 * mutex. Closing the process's last handle of it releases a hold. A thread
 * that exits while holding it leaves it held until the process ends. */
typedef struct plat_mutex plat_mutex;

plat_status plat_mutex_open(const char *device_path, uint32_t object, plat_mutex **mutex);
void plat_mutex_close(plat_mutex *mutex);
/* PLAT_OK when acquired (also when a dead holder left it), PLAT_WAIT_TIMEOUT or
 * PLAT_ERROR_TIMEOUT (see above). */
plat_status plat_mutex_lock(plat_mutex *mutex, uint32_t timeout_ms);
/* PLAT_ERROR_NOT_OWNER when the calling thread does not hold it. */
plat_status plat_mutex_unlock(plat_mutex *mutex);

/* An existence marker: exists while any handle of it is open, in any process
 * (this one included). */
typedef struct plat_marker plat_marker;

/* Opens and holds the marker; *existed (may be NULL) tells whether another
 * handle had it open already. Of two openers at once, one finds the other.
 * Waits (up to the limit) only while another opener is looking. */
plat_status plat_marker_open(const char *device_path, uint32_t object, plat_marker **marker, int *existed);
void plat_marker_close(plat_marker *marker);

/* ---- Randomness ------------------------------------------------------- */

/* Bytes from the system's cryptographic random source. */
plat_status plat_random(void *buffer, size_t length);

/* ---- Device-change watch ---------------------------------------------- */
/* Arrival and removal of locks (real and simulated), reported through a file
 * descriptor that the caller's event loop watches; the watch has no thread.
 *
 * Simulated locks: the simulator directory (as plat_use_simulated_locks set
 * it when the watch opens) is watched for lock files moved or created in
 * (arrival) and moved out or deleted (removal); other files are ignored. A
 * directory that does not exist yet is waited for in its parent: its
 * appearance reports an arrival, its disappearance a removal. With simulated
 * locks off, or when not even the parent exists, the watch opens all the same
 * and reports no simulated changes. Lost events (queue overflow) report both
 * bits. */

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
