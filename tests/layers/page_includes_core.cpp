// A page reaching past the lock API to the device-access core.
#include "core/r4_api.h"
