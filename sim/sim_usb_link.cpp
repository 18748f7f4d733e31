#include "sim_usb_link.h"

#include "sim_port.h"

namespace vksim {

uint32_t usb_ioctl(LockState &, DeviceEffects &, uint32_t, const uint8_t *, uint32_t, uint8_t *, uint32_t,
                   uint32_t *output_length) {
    *output_length = 0;
    return SIM_ERROR_GEN_FAILURE; // firmware not answering yet
}

} // namespace vksim
