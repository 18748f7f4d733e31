/* The transports' headers compile as plain C. */
#include "base/vk_status.h"
#include "comm/checksum.h"
#include "comm/comm_channel.h"
#include "comm/comm_link.h"
#include "comm/dev_locks.h"
#include "comm/phy_device.h"

size_t comm_header_record_size(void);
size_t comm_header_record_size(void) {
    return sizeof(CommDevice) + sizeof(PhyDeviceList);
}
