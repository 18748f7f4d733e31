// The platform reaching past the simulator's port into its firmware.
#include "firmware/sim_lock.h"
