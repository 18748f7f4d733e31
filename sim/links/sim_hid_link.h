// The device side of the HID link: HID frames arrive and leave as 256-byte
// feature reports; the lock keeps one receive and one transmit buffer, and
// the reply to the last request frame, so that a request sent again because
// its reply was lost is answered without being run twice.
#ifndef VELKOR_SIM_HID_LINK_H
#define VELKOR_SIM_HID_LINK_H

#include "firmware/sim_effects.h"
#include "firmware/sim_lock.h"

namespace vksim {

uint32_t hid_set_feature(Lock &lock, DeviceEffects &effects, const uint8_t *report, uint32_t length);
uint32_t hid_get_feature(Lock &lock, uint8_t *report, uint32_t length);

} // namespace vksim

#endif
