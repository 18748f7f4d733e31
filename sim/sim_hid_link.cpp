#include "sim_hid_link.h"

#include "sim_port.h"

namespace vksim {

uint32_t hid_set_feature(LockState &, DeviceEffects &, const uint8_t *, uint32_t) {
    return SIM_ERROR_GEN_FAILURE;
}
uint32_t hid_get_feature(LockState &, DeviceEffects &, uint8_t *, uint32_t) {
    return SIM_ERROR_GEN_FAILURE;
}

} // namespace vksim
