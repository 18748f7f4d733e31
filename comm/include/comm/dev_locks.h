/* The locks that keep threads and processes apart on one device.
 *
 * Per device: a communication mutex held around every exchange of frames (a
 * login holds it across both of its steps), and two reader/writer locks in
 * which command executions are readers and a login is the writer: one among
 * the threads of this process, one among all processes. Take them in the order
 * in-process, inter-process, communication mutex; release in reverse.
 *
 * The machine-wide objects are named from the SHA-1 of the device path with a
 * suffix, so every process that opens the same device finds the same objects.
 * Time-outs are in milliseconds; a time-out gives VK_ERROR_TIMEOUT. The
 * in-process lock waits for ever on PLAT_INFINITE; the machine-wide ones never
 * wait longer than the platform's limit (PLAT_NAMED_WAIT_LIMIT_MS), and one
 * that reaches it gives VK_ERROR_DEVICE_BUSY_TIMEOUT: another program kept the
 * lock too long. Failures to create or wait on them give the lock status of
 * what went wrong (see comm::namedObjectError).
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
typedef struct InterProcRwLock InterProcRwLock;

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

/* Reader/writer lock among all processes (and their threads) of the machine. */
uint32_t interproc_Create(const char *path, InterProcRwLock **lock);
uint32_t interproc_Read(InterProcRwLock *lock, uint32_t timeout_ms);
uint32_t interproc_ReadRelease(InterProcRwLock *lock);
uint32_t interproc_Write(InterProcRwLock *lock, uint32_t timeout_ms);
uint32_t interproc_WriteRelease(InterProcRwLock *lock);
void interproc_Destroy(InterProcRwLock *lock);

/* The three locks of one device object. */
typedef struct DevLocks {
    InProcRwLock *in_process;
    InterProcRwLock *inter_process;
    CommMutex *communication;
} DevLocks;

/* Creates the in-process lock, the inter-process lock and the communication
 * mutex, in that order; on a failure nothing stays created. */
uint32_t devlocks_Create(DevLocks *locks, const char *path);
/* Destroys what exists and clears the record. */
void devlocks_Destroy(DevLocks *locks);

/* Shared access around a command execution: in-process read, then
 * inter-process read. */
uint32_t devlocks_AcquireShared(DevLocks *locks, uint32_t timeout_ms);
uint32_t devlocks_ReleaseShared(DevLocks *locks);

#ifdef __cplusplus
}
#endif

#endif
