/* The public header is plain C99, and its record keeps the layout callers
 * read byte by byte. */
#include "base/vk_status.h"
#include "core/r4_api.h"

#include <stddef.h>

typedef char devinfo_serial_at_4[offsetof(r4_dev_info, serial) == 4 ? 1 : -1];
typedef char devinfo_path_at_20[offsetof(r4_dev_info, path) == 20 ? 1 : -1];
typedef char devinfo_link_kind_at_280[offsetof(r4_dev_info, link_kind) == 280 ? 1 : -1];
typedef char devinfo_reserved_at_284[offsetof(r4_dev_info, reserved) == 284 ? 1 : -1];
/* A program's own generic names stay its own: the header declares none of them. */
typedef struct DevInfo {
    int of_the_program;
} DevInfo;

typedef char handle_holds_a_pointer[sizeof(R4HANDLE) == sizeof(void *) ? 1 : -1];
