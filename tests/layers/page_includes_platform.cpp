// A page reaching past the lock API to the operating-system seam.
#include "platform/platform.h"
