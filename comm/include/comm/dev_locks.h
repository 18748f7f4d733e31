/* The locks that keep threads and processes apart on one device.
 *
 * Per device: a communication mutex, machine-wide, held around every exchange
 * of frames; and a reader/writer lock among the threads of this process in
 * which command executions are readers and a writer is a login or a sequence
 * of commands that must stay together. A writer also holds the communication
 * mutex for its whole section, so no exchange of any other process reaches
 * the device meanwhile: an execution needs nothing machine-wide beyond the
 * mutex it holds for its own exchange. Take them in the order in-process lock,
 * communication mutex; release in reverse.
 *
 * The machine-wide mutex is a byte-range lock on the device's own node (see
 * the platform's plat_mutex), so every process that opens the same device
 * finds the same object, and only users who may open the device can take it.
 * Time-outs are in milliseconds; a time-out gives VK_ERROR_TIMEOUT. On
 * PLAT_INFINITE the in-process lock waits until the deadline of the lock API
 * call the thread is in (base/call_deadline.h; for ever outside one) and then
 * gives VK_ERROR_DEVICE_BUSY_TIMEOUT; the machine-wide mutex
 * never waits longer than the platform's limit (PLAT_NAMED_WAIT_LIMIT_MS), and
 * one that reaches it gives VK_ERROR_DEVICE_BUSY_TIMEOUT: another program kept
 * the lock too long. Failures to create or wait on it give the lock status of
 * what went wrong (see comm::namedObjectError); a device that is not there
 * gives VK_ERROR_NO_DEVICE.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_DEV_LOCKS_H
#define VELKOR_COMM_DEV_LOCKS_H

#include "platform/platform.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CommMutex CommMutex;
typedef struct InProcRwLock InProcRwLock;

/* The device's communication mutex, machine-wide. */
uint32_t commmutex_Create(const char *path, CommMutex **mutex);
uint32_t commmutex_Acquire(CommMutex *mutex, uint32_t timeout_ms);
uint32_t commmutex_Release(CommMutex *mutex);
void commmutex_Destroy(CommMutex *mutex);

/* Reader/writer lock among the threads of this process. A reader waits while
 * other readers wait (so a writer that was handed the lock is not starved);
 * the last release hands over to one waiting writer, else to every waiting
 * reader. Release ends either a read or a write hold. */
uint32_t inproc_Create(InProcRwLock **lock);
uint32_t inproc_Read(InProcRwLock *lock, uint32_t timeout_ms);
uint32_t inproc_Write(InProcRwLock *lock, uint32_t timeout_ms);
uint32_t inproc_Release(InProcRwLock *lock);
void inproc_Destroy(InProcRwLock *lock);

/* The two locks of one device object. */
typedef struct DevLocks {
    InProcRwLock *in_process;
    CommMutex *communication;
} DevLocks;

/* Creates the in-process lock and the communication mutex, in that order; on a
 * failure nothing stays created. */
uint32_t devlocks_Create(DevLocks *locks, const char *path);
/* Destroys what exists and clears the record. */
void devlocks_Destroy(DevLocks *locks);

#ifdef __cplusplus
}
#endif

#endif
