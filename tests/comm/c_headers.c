/* The transports' headers compile as plain C. */
#include "checksum.h"
#include "comm_channel.h"
#include "comm_link.h"
#include "comm_status.h"
#include "dev_locks.h"
#include "phy_device.h"

size_t comm_header_record_size(void);
size_t comm_header_record_size(void) {
    return sizeof(CommDevice) + sizeof(PhyDeviceList);
}
