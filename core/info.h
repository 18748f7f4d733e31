// Device information read from a lock (class 0x01 requests).
#ifndef VELKOR_CORE_INFO_H
#define VELKOR_CORE_INFO_H

#include "comm/comm_channel.h"
#include "info_parse.h"

// Reads information item `item` into `buffer`; `*length` gives the buffer's
// capacity and receives the item's size (see info_ParseDeviceInfo). Takes the
// device's communication mutex for the exchange.
uint32_t info_GetDeviceInfo(CommDevice *device, uint8_t item, void *buffer, uint32_t *length);

// The first four bytes of item 0, the device information word.
uint32_t info_ReadDeviceWord(CommDevice *device, uint32_t *word);
// The PID, from the product block of item 65. A block shorter than its 24
// bytes gives VK_ERROR_BAD_DEVICE_INFOMATION: its PID would be made up.
uint32_t info_ReadPid(CommDevice *device, uint32_t *pid);
// Item 3, zero-padded to 16 bytes when the lock sends fewer.
uint32_t info_ReadSerial(CommDevice *device, uint8_t serial[core::kSerialSize]);

#endif
