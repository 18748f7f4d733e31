// The USB link: a whole channel frame in one I/O-control request.
#include "base/vk_status.h"
#include "link_context.h"

namespace {

// Bytes the I/O-control reply may fill. This is less than COMM_REPLY_FRAME_SIZE, so a caller's
// reply buffer always holds it.
constexpr uint32_t kReplyCapacity = 2084;
// The two-byte header word travels with the frame but is not counted in body_length.
constexpr uint32_t kHeaderWord = 2;

} // namespace

extern "C" uint32_t usb_enum(PhyDeviceList *list, const plat_guid *interface_class, uint16_t /*product_id*/,
                             uint32_t *found) {
    if (list == nullptr || interface_class == nullptr || found == nullptr) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    *found = 0;
    // An empty filter keeps every present interface of the class; the product ID plays no part on
    // this link.
    return comm::enumerateInterfaces(interface_class, PHY_TYPE_USB, {}, list, found);
}

// crypt_flag goes unused: the frame's own header word already carries the encryption bit.
extern "C" uint32_t usb_exchange(PhyDevice *device, uint32_t body_length, const uint8_t *frame,
                                 uint32_t *reply_body_length, uint8_t *reply, uint32_t /*crypt_flag*/) {
    if (device == nullptr || device->context == nullptr) {
        return VK_ERROR_INVALID_HANDLE;
    }
    if (frame == nullptr || reply == nullptr || reply_body_length == nullptr || body_length > COMM_MAX_BODY) {
        return VK_ERROR_INVALID_PARAMETER;
    }
    uint32_t returned = 0;
    // Example: a body of 100 bytes sends 102 bytes; a reply of 52 returned bytes yields
    // *reply_body_length = 50.
    const plat_status status = plat_device_ioctl(device->context->device, PLAT_IOCTL_LOCK_EXCHANGE, frame,
                                                 body_length + kHeaderWord, reply, kReplyCapacity, &returned);
    // A reply shorter than its header word cannot be split into header and body, so it is a
    // communication failure.
    if (status != PLAT_OK || returned < kHeaderWord || returned > kReplyCapacity) {
        return VK_ERROR_COMMUNICATION;
    }
    *reply_body_length = returned - kHeaderWord;
    return VK_SUCCESS;
}
