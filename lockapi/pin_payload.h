// PIN arguments checked and laid out as the lock takes them.
#ifndef VELKOR_LOCKAPI_PIN_PAYLOAD_H
#define VELKOR_LOCKAPI_PIN_PAYLOAD_H

#include "base/wipe.h"

#include <cstdint>

namespace vk {

constexpr size_t kUserPinLength = 8;
constexpr size_t kDeveloperPinLength = 24;

// The length a PIN of this type must have; 0 for an unknown type.
size_t pin_length(uint8_t pin_type);

// Retry limit, old PIN, new PIN: 18 bytes for the user PIN, 50 for the developer PIN.
struct ChangePinPayload {
    base::WipedBytes<2 + 2 * kDeveloperPinLength> bytes;
    uint16_t length = 0;
};

// Checks the arguments of a PIN change (VK_ERROR_PARAM, VK_ERROR_PIN_LENGTH)
// and builds its payload. A null or empty old user PIN goes out as eight zero
// bytes: the developer PIN, once verified, stands in for it.
uint32_t change_pin_payload(uint8_t pin_type, uint16_t retry_limit, const char *old_pin, const char *new_pin,
                            ChangePinPayload &payload);

} // namespace vk

#endif
