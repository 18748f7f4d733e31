// Random bytes from the kernel's cryptographic source.
#include "platform/platform.h"

#include <cerrno>
#include <sys/random.h>

extern "C" {

plat_status plat_random(void *buffer, size_t length) {
    if (!buffer && length) {
        return PLAT_ERROR_INVALID_PARAMETER;
    }
    auto *out = static_cast<unsigned char *>(buffer);
    // Large requests come back in pieces, and a signal may cut any of them short.
    while (length) {
        const ssize_t got = getrandom(out, length, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return PLAT_ERROR_GEN_FAILURE;
        }
        out += got;
        length -= static_cast<size_t>(got);
    }
    return PLAT_OK;
}

} // extern "C"
