// What a call into the lock's firmware asks of the world around the lock file.
#ifndef VELKOR_SIM_EFFECTS_H
#define VELKOR_SIM_EFFECTS_H

#include "storage/sim_transcript.h"

namespace vksim {

struct DeviceEffects {
    bool vanish = false; // the lock leaves the bus now
    std::optional<TranscriptEntry> transcript;
};

} // namespace vksim

#endif
