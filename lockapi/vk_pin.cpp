// Verifying and changing the user and developer PINs.
#include "base/guarded.h"
#include "command.h"
#include "handle_table.h"
#include "lockapi/vk_api.h"
#include "pin_payload.h"

#include <cstring>

namespace {

// The lock may answer a PIN command with a status word of its own; nobody reads it.
constexpr uint32_t kPinReplyCapacity = 2;

} // namespace

extern "C" uint32_t vk_verify_pin(uint32_t handle, uint8_t pin_type, const char *pin) {
    using namespace vk;
    const size_t length = pin_length(pin_type);
    if (handle == 0 || pin == nullptr || length == 0) {
        return VK_ERROR_PARAM;
    }
    // Checked before sending, so a PIN of the wrong length never costs a try.
    if (strnlen(pin, length + 1) != length) {
        return VK_ERROR_PIN_LENGTH;
    }
    uint8_t reply[kPinReplyCapacity];
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return send_command(use, kOpVerifyPin, pin_type, pin, static_cast<uint16_t>(length), reply,
                                sizeof reply);
        });
    });
}

extern "C" uint32_t vk_change_pin(uint32_t handle, uint8_t pin_type, uint16_t retry_limit,
                                  const char *old_pin, const char *new_pin) {
    using namespace vk;
    if (handle == 0) {
        return VK_ERROR_PARAM;
    }
    ChangePinPayload payload;
    if (const uint32_t status = change_pin_payload(pin_type, retry_limit, old_pin, new_pin, payload)) {
        return status;
    }
    uint8_t reply[kPinReplyCapacity];
    return base::guarded(VK_ERROR_MALLOC_MEMORY, [&] {
        return with_handle(handle, [&](const HandleUse &use) {
            return send_command(use, kOpChangePin, pin_type, payload.bytes.data(), payload.length, reply,
                                sizeof reply);
        });
    });
}
