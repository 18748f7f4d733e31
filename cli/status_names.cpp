/*
 * Formats lock API statuses using the API's own name and text lookups.
 */
#include "status_names.h"

#include "lockapi/vk_api.h"

#include <cstdio>

std::string statusName(uint32_t status) {
    const char *name = vk_status_name(status);
    return name != nullptr ? name : std::string();
}

std::string statusMessage(uint32_t status) {
    return vk_status_text(status);
}

std::string statusLine(uint32_t status) {
    char code[16];
    // The code is padded to four hex digits; an unknown name is left out, giving "0x00FF:
    // message".
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(status));
    const std::string name = statusName(status);
    return std::string(code) + (name.empty() ? "" : " " + name) + ": " + statusMessage(status);
}
