// What the links share; internal to comm.
#ifndef VELKOR_COMM_LINK_CONTEXT_H
#define VELKOR_COMM_LINK_CONTEXT_H

#include "checksum.h"
#include "comm/comm_link.h"

#include <functional>

struct CommContext {
    plat_device *device;
    uint8_t check_mode; // HID: kCheckWordSum until the CRC is negotiated
    Crc16Table crc;     // HID: the record's CRC set, prepared once negotiated
};

namespace comm {

constexpr uint8_t kCheckWordSum = 0;
constexpr uint8_t kCheckCrc = 4;

// Tells whether interface `index` of the set is a lock of ours; a non-zero
// status ends the enumeration with that status.
using InterfaceFilter = std::function<uint32_t(plat_devset *set, uint32_t index, bool *keep)>;

// Walks the present interfaces of a class and appends a record of `type` for
// each one that `filter` keeps (all when it is empty). Ends past the last
// interface, on a failure, or with VK_ERROR_TOO_MANY_DEVICE on a full list.
uint32_t enumerateInterfaces(const plat_guid *interface_class, uint32_t type, const InterfaceFilter &filter,
                             PhyDeviceList *list, uint32_t *found);

} // namespace comm

#endif
