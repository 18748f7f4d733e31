#include "deadline.h"

#include <cstdlib>

namespace velkor::platform {

uint32_t named_wait_limit_ms() {
    // A program (or a test) may ask to give up sooner, never later: the limit
    // is what keeps another user's program from stalling this one for ever.
    const char *configured = std::getenv("VELKOR_NAMED_WAIT_MS");
    if (configured && *configured) {
        char *end = nullptr;
        const unsigned long asked = std::strtoul(configured, &end, 10);
        if (*end == '\0' && asked < PLAT_NAMED_WAIT_LIMIT_MS) {
            return static_cast<uint32_t>(asked);
        }
    }
    return PLAT_NAMED_WAIT_LIMIT_MS;
}

} // namespace velkor::platform

extern "C" uint32_t plat_wait_limit_ms(void) {
    return velkor::platform::named_wait_limit_ms();
}
