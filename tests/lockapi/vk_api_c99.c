/* vk_api.h must stay usable from plain C99, with its records laid out as
 * locks and older tools exchange them. */
#include "lockapi/vk_api.h"

#include "vk_api_c99.h"

#include <stddef.h>

/* The array size becomes -1 whenever the offset differs, so a wrong layout stops C99 compilation
   with a typedef named after the check, e.g. st_vk_lock_desc_path_at_20. */
#define FIELD_AT(type, field, offset)                                                                        \
    typedef char type##_##field##_at_##offset[offsetof(type, field) == (offset) ? 1 : -1]

FIELD_AT(st_vk_lock_file_info, type, 1);
FIELD_AT(st_vk_lock_file_info, access, 2);
FIELD_AT(st_vk_lock_file_info, size, 4);
FIELD_AT(st_vk_lock_file_info, time, 8);
FIELD_AT(st_vk_lock_file_info, name, 12);
FIELD_AT(st_vk_lock_desc, device_id, 4);
FIELD_AT(st_vk_lock_desc, path, 20);
FIELD_AT(st_vk_lock_desc, link_kind, 1044);
FIELD_AT(st_vk_lock_desc, reserved, 1048);

const char *errorTextThroughC(uint32_t status, int language) {
    return lockErrorText(status, language);
}

/* Arrays of two are used so that any padding between elements is counted; the C++ test expects 2 ×
   1052 + 2 × 29 bytes. */
uint32_t recordSizesSeenFromC(void) {
    st_vk_lock_desc descs[2];
    st_vk_lock_file_info files[2];
    return (uint32_t)(sizeof descs + sizeof files);
}

static void logLineInC(uint32_t level, const char *line, void *context) {
    (void)level;
    (void)line;
    (void)context;
}

uint32_t logHookSetFromC(void) {
    const vk_log_handler hook = logLineInC;
    /* The OR is 0 only when both the set and the clearing returned 0. */
    return vk_set_log_handler(hook, NULL) | vk_set_log_handler(NULL, NULL);
}
