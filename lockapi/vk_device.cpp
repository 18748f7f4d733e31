// What a lock is (information items, status block), its PID, its switch and
// its factory reset.
#include "base/guarded.h"
#include "base/little_endian.h"
#include "base/wipe.h"
#include "command.h"
#include "handle_table.h"
#include "lockapi/vk_api.h"

#include <array>
#include <cstring>
#include <ctime>

namespace {

using namespace vk;

// The all-items record: its nine places below end at byte 42, so bytes 42 and 43 belong to no item
// and stay zero from the record's initialisation.
constexpr uint32_t kAllItemsSize = 44;
constexpr uint32_t kSwitchRead = 0;
constexpr uint32_t kSwitchSet = 1;
constexpr uint32_t kMinSeed = 4;
constexpr uint32_t kMaxSeed = 32;

// Where each item stands in the all-items record, in the order they are asked.
struct ItemPlace {
    uint8_t item;
    uint8_t size;
    uint8_t offset;
};
// Item 6 is never asked, and item 8 fills bytes 36 to 39 before item 7's single byte at 40, so
// offsets do not follow item numbers.
constexpr ItemPlace kAllItems[] = {{0, 4, 0},  {1, 16, 4}, {2, 4, 20}, {3, 4, 24}, {4, 4, 28},
                                   {5, 4, 32}, {7, 1, 40}, {8, 4, 36}, {9, 1, 41}};

// An item of another size than its own would leave part of the record unset.
uint32_t read_item(const HandleUse &use, const ItemPlace &place, uint8_t *record) {
    uint32_t length = 0;
    const uint32_t status =
        send_confirmed(use, kOpDeviceInfo, place.item, record + place.offset, place.size, &length);
    if (status != VK_SUCCESS) {
        return status;
    }
    // Each item must come back at exactly its own size; item 1, for one, must fill all 16 bytes
    // from offset 4.
    return length == place.size ? VK_SUCCESS : VK_ERROR_RET_DATA_FORMAT;
}

// One operation: no other thread's command comes between the nine.
uint32_t read_all_items(const HandleUse &use, void *buffer, uint32_t &capacity) {
    // Items are gathered in a local record, so the caller's buffer and capacity change only once
    // all nine reads succeed; the first failure is returned with both untouched.
    std::array<uint8_t, kAllItemsSize> record{};
    for (const ItemPlace &place : kAllItems) {
        if (const uint32_t status = read_item(use, place, record.data())) {
            return status;
        }
    }
    std::memcpy(buffer, record.data(), record.size());
    capacity = kAllItemsSize;
    return VK_SUCCESS;
}

uint32_t read_status_block(const HandleUse &use, void *status12) {
    // Read into a local block first, so a failed or short reply leaves the caller's buffer as it
    // was.
    std::array<uint8_t, VK_STATUS_BLOCK_SIZE> block{};
    uint32_t length = 0;
    const uint32_t status =
        send_confirmed(use, kOpDeviceStatus, 0, block.data(), VK_STATUS_BLOCK_SIZE, &length);
    if (status != VK_SUCCESS) {
        return status;
    }
    // A short block would leave the PIN level at byte 10 to chance.
    if (length != VK_STATUS_BLOCK_SIZE) {
        return VK_ERROR_RET_DATA_FORMAT;
    }
    std::memcpy(status12, block.data(), block.size());
    return VK_SUCCESS;
}

uint32_t set_pid(const HandleUse &use, const uint8_t *seed, uint32_t seed_length) {
    base::WipedBytes<4 + kMaxSeed> payload;
    // The payload is this four-byte time stamp, little-endian, followed by the seed; the host
    // clock's seconds are cut to 32 bits.
    const auto now = static_cast<uint32_t>(std::time(nullptr));
    uint8_t check = 0;
    // The check byte goes in the command's parameter, not the payload: it is the XOR of all seed
    // bytes, so seed 01 02 04 08 gives 0F.
    for (uint32_t i = 0; i < seed_length; ++i) {
        check ^= seed[i];
    }
    base::storeLe32(payload.data(), now);
    std::memcpy(payload.data() + 4, seed, seed_length);
    // The length is at most 4 + 32 = 36, so the cast to uint16_t cannot wrap.
    return send_command(use, kOpSetPid, check, payload.data(), static_cast<uint16_t>(4 + seed_length),
                        nullptr, 0);
}

} // namespace

extern "C" uint32_t vk_get_device_info(uint32_t handle, uint8_t item, void *buffer, uint32_t *capacity) {
    if (handle == 0 || buffer == nullptr || capacity == nullptr) {
        return VK_ERROR_PARAM;
    }
    if (item != VK_INFO_ALL_ITEMS) {
        return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
            return with_handle(handle, [&](const HandleUse &use) {
                uint32_t length = 0;
                // A single item is read straight into the caller's buffer with its stated capacity
                // as the room; *capacity becomes the item's length only on success.
                const uint32_t status = send_confirmed(use, kOpDeviceInfo, item, buffer, *capacity, &length);
                if (status == VK_SUCCESS) {
                    *capacity = length;
                }
                return status;
            });
        });
    }
    // All items need the full 44 bytes, checked before the handle is touched; on success *capacity
    // is set to 44.
    if (*capacity < kAllItemsSize) {
        return VK_ERROR_INSUFFICIENT_BUFFER;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle,
                           [&](const HandleUse &use) { return read_all_items(use, buffer, *capacity); });
    });
}

extern "C" uint32_t vk_get_device_status(uint32_t handle, void *status12) {
    if (handle == 0 || status12 == nullptr) {
        return VK_ERROR_PARAM;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) { return read_status_block(use, status12); });
    });
}

extern "C" uint32_t vk_device_switch(uint32_t handle, uint8_t mode, const void *value, uint32_t value_length,
                                     void *buffer, uint32_t capacity, uint32_t *length) {
    if (handle == 0 || (mode != kSwitchRead && mode != kSwitchSet)) {
        return VK_ERROR_PARAM;
    }
    if (mode == kSwitchSet && value == nullptr) {
        return VK_ERROR_PARAM;
    }
    if (mode == kSwitchSet && value_length == 0) {
        return VK_ERROR_DATA_LENGTH;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            uint32_t reply_length = 0;
            // Reading goes through send_confirmed; setting sends exactly one byte taken from
            // value, however large value_length is, and may take a reply into buffer.
            const uint32_t status =
                mode == kSwitchRead
                    ? send_confirmed(use, kOpDeviceSwitch, mode, buffer, capacity, &reply_length)
                    : send_command(use, kOpDeviceSwitch, mode, value, 1, buffer, capacity, &reply_length);
            // length is optional: a null pointer simply drops the reply's length.
            if (status == VK_SUCCESS && length != nullptr) {
                *length = reply_length;
            }
            return status;
        });
    });
}

extern "C" uint32_t vk_set_pid(uint32_t handle, const void *seed, uint32_t seed_length) {
    // The seed must be 4 to 32 bytes, the room set_pid's wiped payload has behind its time stamp.
    if (handle == 0 || seed == nullptr || seed_length < kMinSeed || seed_length > kMaxSeed) {
        return VK_ERROR_PARAM;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return set_pid(use, static_cast<const uint8_t *>(seed), seed_length);
        });
    });
}

extern "C" uint32_t vk_factory_reset(uint32_t handle) {
    if (handle == 0) {
        return VK_ERROR_PARAM;
    }
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return send_confirmed(use, kOpFactoryReset, 0, nullptr, 0);
        });
    });
}
