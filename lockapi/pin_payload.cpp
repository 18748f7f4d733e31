/*
 * Checks a PIN change's arguments and lays its payload into the caller's fixed buffer: a
 * little-endian retry limit, then the old PIN and the new PIN, each at exactly the type's length.
 * pin_length gives that length and also serves as the type check, since an unknown type yields 0
 * and is refused.
 */
#include "pin_payload.h"

#include "base/little_endian.h"
#include "base/vk_status.h"
#include "lockapi/vk_api.h"

#include <cstring>

namespace vk {

size_t pin_length(uint8_t pin_type) {
    switch (pin_type) {
    case VK_PIN_USER:
        return kUserPinLength;
    case VK_PIN_DEVELOPER:
        return kDeveloperPinLength;
    default:
        return 0;
    }
}

uint32_t change_pin_payload(uint8_t pin_type, uint16_t retry_limit, const char *old_pin, const char *new_pin,
                            ChangePinPayload &payload) {
    const size_t length = pin_length(pin_type);
    if (new_pin == nullptr || length == 0 || (pin_type == VK_PIN_DEVELOPER && old_pin == nullptr) ||
        retry_limit > VK_MAX_RETRY_LIMIT) {
        return VK_ERROR_PARAM;
    }
    // Counted only as far as a PIN of the right length could reach.
    const size_t old_length = old_pin != nullptr ? strnlen(old_pin, length + 1) : 0;
    const bool old_left_out = pin_type == VK_PIN_USER && old_length == 0;
    if ((!old_left_out && old_length != length) || strnlen(new_pin, length + 1) != length) {
        return VK_ERROR_PIN_LENGTH;
    }

    uint8_t *out = payload.bytes.data();
    const uint16_t limit = retry_limit == 0 ? VK_NO_RETRY_LIMIT : retry_limit;
    base::storeLe16(out, limit);
    if (old_left_out) {
        std::memset(out + 2, 0, length);
    } else {
        std::memcpy(out + 2, old_pin, length);
    }
    std::memcpy(out + 2 + length, new_pin, length);
    payload.length = static_cast<uint16_t>(2 + 2 * length);
    return VK_SUCCESS;
}

} // namespace vk
