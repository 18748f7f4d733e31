// The device side of the HID link: HID frames arrive and leave as 256-byte
// feature reports; the lock keeps one receive and one transmit buffer.
#ifndef VELKOR_SIM_HID_LINK_H
#define VELKOR_SIM_HID_LINK_H

#include "sim_effects.h"
#include "sim_state.h"

namespace vksim {

uint32_t hid_set_feature(LockState &state, DeviceEffects &effects, const uint8_t *report, uint32_t length);
uint32_t hid_get_feature(LockState &state, DeviceEffects &effects, uint8_t *report, uint32_t length);

} // namespace vksim

#endif
