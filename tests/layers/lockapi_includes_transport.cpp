// The lock API reaching past the core to the transports.
#include "comm/comm_channel.h"
