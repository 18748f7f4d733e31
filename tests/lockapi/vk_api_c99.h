#ifndef VK_API_C99_H
#define VK_API_C99_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* lockErrorText called from a C translation unit. */
const char *errorTextThroughC(uint32_t status, int language);

/* Sets a log hook written in C, then takes it away: 0 when both were taken. */
uint32_t logHookSetFromC(void);

/* Two lock descriptors and two file records as C arrays lay them out. */
uint32_t recordSizesSeenFromC(void);

#ifdef __cplusplus
}
#endif

#endif
