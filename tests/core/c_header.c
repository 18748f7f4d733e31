/* The public header is plain C99, and its record keeps the layout callers
 * read byte by byte. */
#include "base/vk_status.h"
#include "core/r4_api.h"

#include <stddef.h>

typedef char devinfo_serial_at_4[offsetof(DevInfo, serial) == 4 ? 1 : -1];
typedef char devinfo_path_at_20[offsetof(DevInfo, path) == 20 ? 1 : -1];
typedef char devinfo_link_kind_at_280[offsetof(DevInfo, link_kind) == 280 ? 1 : -1];
typedef char devinfo_reserved_at_284[offsetof(DevInfo, reserved) == 284 ? 1 : -1];
typedef char handle_holds_a_pointer[sizeof(R4HANDLE) == sizeof(void *) ? 1 : -1];
