// The kernel's thread identifier, unique machine-wide while the thread lives.
#include "platform/platform.h"

#include <unistd.h>

extern "C" uint32_t plat_thread_id(void) {
    return static_cast<uint32_t>(gettid());
}
