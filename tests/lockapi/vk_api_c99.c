/* vk_api.h must stay usable from plain C99. */
#include "vk_api.h"

#include "vk_api_c99.h"

const char *errorTextThroughC(uint32_t status, int language) {
    return lockErrorText(status, language);
}
