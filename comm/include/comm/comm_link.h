/* The USB and HID links: finding locks, and opening and closing a link.
 *
 * Statuses of the platform are translated to lock status codes here; a failed
 * I/O gives VK_ERROR_COMMUNICATION.
 *
 * Plain C, compiles as C99.
 */
#ifndef VELKOR_COMM_COMM_LINK_H
#define VELKOR_COMM_COMM_LINK_H

#include "comm/phy_device.h"
#include "platform/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PHY_DEVICE_SLOTS 128

/* The list the enumerators fill; a slot is free while its type is 0. */
typedef struct PhyDeviceList {
    PhyDevice slot[PHY_DEVICE_SLOTS];
} PhyDeviceList;

/* Appends one record per lock found to the free slots of `list`; *found gets
 * the number appended, also when the enumerator fails part-way. When every
 * slot is taken the enumerator stops with VK_ERROR_TOO_MANY_DEVICE. */
typedef uint32_t (*LinkEnumFn)(PhyDeviceList *list, const plat_guid *interface_class, uint16_t product_id,
                               uint32_t *found);

/* USB I/O-control link: every present interface of the class. */
uint32_t usb_enum(PhyDeviceList *list, const plat_guid *interface_class, uint16_t product_id,
                  uint32_t *found);
/* HID link: HID interfaces whose hardware IDs name one of the lock products;
 * the interface class is not used. */
uint32_t hid_enum(PhyDeviceList *list, const plat_guid *interface_class, uint16_t product_id,
                  uint32_t *found);

typedef struct LinkEnumerator {
    uint32_t type;
    LinkEnumFn enumerate;
} LinkEnumerator;

/* The enumerators in the order they are walked: USB, then HID. */
const LinkEnumerator *link_Enumerators(size_t *count);

/* The USB interface class and HID product ID of device family 0 to 3;
 * VK_ERROR_INVALID_PARAMETER for another family. */
uint32_t link_FamilyParams(uint32_t family, plat_guid *interface_class, uint16_t *product_id);

/* Opens the link of a record: the device, and on HID two input buffers. On
 * failure nothing stays open. (The device's machine-wide locks are its device
 * locks', comm/dev_locks.h.) */
uint32_t win_open(PhyDevice *device);
/* Closes what win_open opened; a record without a context is left alone. */
uint32_t win_close(PhyDevice *device);

/* One exchange on each link, as PhyDevice.exchange. */
uint32_t usb_exchange(PhyDevice *device, uint32_t body_length, const uint8_t *frame,
                      uint32_t *reply_body_length, uint8_t *reply, uint32_t crypt_flag);
uint32_t hid_exchange(PhyDevice *device, uint32_t body_length, const uint8_t *frame,
                      uint32_t *reply_body_length, uint8_t *reply, uint32_t crypt_flag);

#ifdef __cplusplus
}
#endif

#endif
