// Lock statuses for failures of the machine-wide locks of a device; internal to comm.
#ifndef VELKOR_COMM_LOCK_ERRORS_H
#define VELKOR_COMM_LOCK_ERRORS_H

#include "platform/platform.h"

#include <cstdint>

namespace comm {

// Lock status for a failure to open or wait on a device's mutex or marker:
// a device that is not there, access denied, lack of memory and a wait cut
// short by the platform's limit have their own codes; any other error goes up
// as the system error number itself.
uint32_t namedObjectError(plat_status status);

} // namespace comm

#endif
