/* The lock status codes by name. In the source tree this forwards to the
 * header generated from the status table; the SDK installs that header itself
 * under this name. */
#ifndef VELKOR_LOCKAPI_VK_STATUS_H
#define VELKOR_LOCKAPI_VK_STATUS_H

#include "base/vk_status.h"

#endif
