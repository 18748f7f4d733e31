// What the platform may include of the simulator: its front door.
#include "sim/sim_port.h"
