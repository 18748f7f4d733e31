/* Lock command API of the Velkor locks. Plain C99: fixed-width integers,
 * caller-owned buffers, a uint32_t status from every operation. */
#ifndef VK_API_H
#define VK_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Languages of lockErrorText; any value other than Chinese gives English. */
#define VK_LANGUAGE_CHINESE 1
#define VK_LANGUAGE_ENGLISH 2

/* Built-in message for a raw lock status (the low part, without 0x02000000),
 * "unknown error" / "未知错误" when it has none. Static storage, UTF-8. */
const char *lockErrorText(uint32_t status, int language); /* UTF-8 */

#ifdef __cplusplus
}
#endif

#endif
