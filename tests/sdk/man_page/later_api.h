/* A small API that gained functions later, some without their documentation. */
#ifndef LATER_API_H
#define LATER_API_H

#include <stdint.h>

/* clang-format off: a declaration over two lines is part of what the test reads. */

#ifdef __cplusplus
extern "C" {
#endif

/* Adds two numbers.
 *
 * a: the first.
 * b: the second.
 * Returns: their sum.
 * PIN: none.
 * Errors: none.
 * Threads: any thread. */
uint32_t api_add(uint32_t a, uint32_t b);

/* Receives the library's log lines. */
typedef void (*api_log_handler)(int level, const char *line, void *context);

/* Sets the log handler. */
uint32_t api_set_log_handler(api_log_handler handler, void *context);

uint32_t api_undocumented(void);

/* The most of anything. */
#define API_LIMIT 3

#ifdef __cplusplus
}
#endif

#endif
