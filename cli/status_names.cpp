#include "status_names.h"

#include "base/vk_status_table.h"
#include "lockapi/vk_api.h"

#include <cstdio>

namespace {

struct StatusRow {
    uint32_t code;
    const char *name;
};

#define VELKOR_CLI_STATUS_ROW(name, code, catalogued, english, chinese) {code, #name},
constexpr StatusRow kStatusRows[] = {VK_STATUS_TABLE(VELKOR_CLI_STATUS_ROW)};
#undef VELKOR_CLI_STATUS_ROW

} // namespace

std::string statusName(uint32_t status) {
    for (const StatusRow &row : kStatusRows) {
        if (row.code == status) {
            return row.name;
        }
    }
    return std::string();
}

std::string statusMessage(uint32_t status) {
    const char *text = lockErrorText(status, VK_LANGUAGE_ENGLISH);
    return text != nullptr ? text : std::string();
}

std::string statusLine(uint32_t status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(status));
    const std::string name = statusName(status);
    return std::string(code) + (name.empty() ? "" : " " + name) + ": " + statusMessage(status);
}
