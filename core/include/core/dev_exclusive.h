/* Exclusive use of an opened lock for a sequence of requests that must stay
 * together (the stages of one operation the lock keeps state for between
 * them). Internal to the library, for the lock API: neither installed with
 * the SDK nor exported from it.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_CORE_DEV_EXCLUSIVE_H
#define VELKOR_CORE_DEV_EXCLUSIVE_H

#include "core/r4_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Waits until no request of any thread or process runs on the device, then
 * keeps every other thread and process from reaching it until
 * dev_EndExclusiveUse: the device's in-process lock and its machine-wide
 * communication mutex stay held. The calling thread's requests run inside it;
 * it ends on the same thread. A close of the handle waits for it to end.
 * VK_ERROR_ALREADY_TEMP_EXCLUSIVELY_USING when the thread holds it already. */
uint32_t dev_BeginExclusiveUse(R4HANDLE handle);
/* VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING when the calling thread does not hold it. */
uint32_t dev_EndExclusiveUse(R4HANDLE handle);

/* QXLogin inside the calling thread's exclusive use. With `alone` (1) for a
 * lock that no other program holds open, a session that a program left behind
 * (one killed before it logged out) is ended first, so that no PIN verified
 * in it carries over to this login. VK_ERROR_NOT_TEMP_EXCLUSIVELY_USING
 * outside the exclusive use. */
uint32_t dev_LoginInExclusiveUse(R4HANDLE handle, const void *password, uint32_t password_length,
                                 uint32_t mode, uint32_t alone);

#ifdef __cplusplus
}
#endif

#endif
