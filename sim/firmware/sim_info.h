// Information items (class 0x01): what a lock says about itself before any login.
#ifndef VELKOR_SIM_INFO_H
#define VELKOR_SIM_INFO_H

#include "firmware/sim_lock.h"

namespace vksim {

// Status of a payload that must be the marker "QUILLMARK" (information items, logout).
uint16_t check_marker(const uint8_t *payload, size_t size);

// The request's payload must be the marker "QUILLMARK"; `out` receives the item.
uint16_t answer_info(const Lock &lock, uint8_t item, const uint8_t *payload, size_t size, Bytes &out);

} // namespace vksim

#endif
