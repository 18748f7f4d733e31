// The device-information items as the lock returns them.
#ifndef VELKOR_CORE_INFO_PARSE_H
#define VELKOR_CORE_INFO_PARSE_H

#include <cstdint>

namespace core {

// Items the core itself reads.
constexpr uint8_t kItemDeviceBlock = 0;
constexpr uint8_t kItemSerial = 3;
constexpr uint8_t kItemClock = 7;
constexpr uint8_t kItemWord = 10;
constexpr uint8_t kItemProductBlock = 65;

constexpr uint32_t kDeviceBlockSize = 16;
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kClockSize = 12;
constexpr uint32_t kProductBlockSize = 24;
constexpr uint32_t kProductPidOffset = 20;

} // namespace core

// Puts the data of an item's reply frame (`reply_size` bytes received, header
// word first) into `buffer`, whose capacity `*length` gives; `*length`
// receives the item's size. Sizes by item: the clock (7) is twelve bytes of
// local time, item 10 four bytes, the serial number (3) what was sent (cut to
// the capacity), items 0 to 2, 8, 9, 11 and 28 to 34 what was sent; every
// other item what its first two data bytes say.
//
// VK_ERROR_INSUFFICIENT_BUFFER when the item does not fit;
// VK_ERROR_COMMUNICATION_DATA_LENGTH when the frame's length does not add up;
// VK_ERROR_BAD_DEVICE_INFOMATION when an item's own length is missing or
// exceeds its data.
uint32_t info_ParseDeviceInfo(uint8_t item, const uint8_t *reply, uint32_t reply_size, uint8_t *buffer,
                              uint32_t *length);

#endif
