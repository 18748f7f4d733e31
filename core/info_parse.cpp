/*
 * Turns the data part of an information reply into what the caller gets for each item. The header
 * word's masked length is first checked against the bytes received. shapeOf then sorts the item
 * into one of five shapes, and the shape decides the capacity needed, how much is copied and what
 * *length receives. For the clock shape, putLocalTime converts a little-endian second count into
 * six little-endian u16 fields of local time.
 */
#include "info_parse.h"

#include "base/little_endian.h"
#include "base/vk_status.h"
#include "comm/phy_device.h"
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

using namespace core;

constexpr uint32_t kReplyData = 6;     // header word, check word, status word
constexpr uint32_t kReplyBodyHead = 4; // check and status words
constexpr uint32_t kClockBytes = 8;
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kSizeFieldBytes = 2;
// Beyond this the lock's clock cannot be right; the conversion gets a date it can show.
constexpr uint64_t kLatestClock = 0x7FFFFFFEu;

enum class ItemShape { copied, serial, clock, word, sized };

ItemShape shapeOf(uint8_t item) {
    switch (item) {
    case 0:
    case 1:
    case 2:
    case 8:
    case 9:
    case 11:
        return ItemShape::copied;
    case kItemSerial:
        return ItemShape::serial;
    case kItemClock:
        return ItemShape::clock;
    case kItemWord:
        return ItemShape::word;
    default:
        // Items 28 to 34 are copied as well; every item not listed, 65 among them, takes the sized
        // path.
        return item >= 28 && item <= 34 ? ItemShape::copied : ItemShape::sized;
    }
}

// Year, month (0 to 11), day, hour, minute, second as six u16; zeros when the
// count cannot be converted.
void putLocalTime(const uint8_t *data, uint32_t size, uint8_t *buffer) {
    uint64_t seconds = 0;
    // The bytes are read as a little-endian count from the last byte down: data 10 27 00 00 gives
    // 0x2710, which is 10000 seconds.
    for (uint32_t i = std::min(size, kClockBytes); i-- > 0;) {
        seconds = (seconds << 8) | data[i];
    }
    // Any larger count, including garbage from a short or corrupt reply, is clamped to the same
    // value.
    seconds = std::min(seconds, kLatestClock);
    const auto clock = static_cast<std::time_t>(seconds);
    std::tm local{};
    // The buffer is zeroed before the conversion, so a failed localtime_r leaves twelve zero
    // bytes.
    std::memset(buffer, 0, kClockSize);
    if (localtime_r(&clock, &local) == nullptr) {
        return;
    }
    // The year is stored as a full year because tm_year counts from 1900, while the month keeps
    // tm_mon's 0-based range.
    const int fields[] = {local.tm_year + 1900, local.tm_mon, local.tm_mday,
                          local.tm_hour,        local.tm_min, local.tm_sec};
    for (int i = 0; i < 6; ++i) {
        base::storeLe16(buffer + 2 * i, static_cast<uint32_t>(fields[i]));
    }
}

} // namespace

uint32_t info_ParseDeviceInfo(uint8_t item, const uint8_t *reply, uint32_t reply_size, uint8_t *buffer,
                              uint32_t *length) {
    CORE_TRACE_ENTER("info_ParseDeviceInfo", {"item", item}, {"reply_size", reply_size});
    if (reply == nullptr || buffer == nullptr || length == nullptr) {
        CORE_TRACE_BAD_ARGUMENT("reply, buffer or length");
        return VK_ERROR_INVALID_PARAMETER;
    }
    if (reply_size < kReplyData) {
        return VK_ERROR_COMMUNICATION_DATA_LENGTH;
    }
    // The masked length counts the bytes after the header word, check and status words included,
    // so it must be at least 4. The header word plus that length must also fit in reply_size. For
    // example, a body of 20 gives 16 data bytes starting at offset 6.
    const uint32_t body = base::loadLe16(reply) & COMM_HEADER_LENGTH_MASK;
    if (body < kReplyBodyHead || body > reply_size - 2) {
        return VK_ERROR_COMMUNICATION_DATA_LENGTH;
    }
    const uint8_t *data = reply + kReplyData;
    const uint32_t size = body - kReplyBodyHead;
    const uint32_t capacity = *length;

    switch (shapeOf(item)) {
    case ItemShape::copied:
        if (capacity < size) {
            return VK_ERROR_INSUFFICIENT_BUFFER;
        }
        std::memcpy(buffer, data, size);
        *length = size;
        return VK_SUCCESS;
    case ItemShape::serial: {
        if (capacity < kSerialSize) {
            return VK_ERROR_INSUFFICIENT_BUFFER;
        }
        // Capacity is at least 16 here, so the full sent size is copied unless it exceeds the
        // caller's capacity; a longer serial is cut instead of refused.
        const uint32_t copied = std::min(size, capacity);
        std::memcpy(buffer, data, copied);
        *length = copied;
        return VK_SUCCESS;
    }
    case ItemShape::clock:
        if (capacity < kClockSize) {
            return VK_ERROR_INSUFFICIENT_BUFFER;
        }
        // *length is 12 however many clock bytes arrived; missing high bytes count as zero.
        putLocalTime(data, size, buffer);
        *length = kClockSize;
        return VK_SUCCESS;
    case ItemShape::word:
        if (capacity < kWordBytes) {
            return VK_ERROR_INSUFFICIENT_BUFFER;
        }
        std::memset(buffer, 0, kWordBytes);
        // A shorter item is zero-padded to four bytes, and any extra bytes are dropped.
        std::memcpy(buffer, data, std::min(size, kWordBytes));
        *length = kWordBytes;
        return VK_SUCCESS;
    case ItemShape::sized:
        break;
    }
    // Capacity is compared with the whole data, not the item's own size, because the whole data is
    // copied.
    if (capacity < size) {
        return VK_ERROR_INSUFFICIENT_BUFFER;
    }
    // The item's first two bytes give its size; one that claims more than
    // arrived would send the caller reading past what was written.
    if (size < kSizeFieldBytes || base::loadLe16(data) > size) {
        return VK_ERROR_BAD_DEVICE_INFOMATION;
    }
    std::memcpy(buffer, data, size);
    *length = base::loadLe16(data);
    return VK_SUCCESS;
}
