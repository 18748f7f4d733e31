#include "shell/status_catalogue.h"

#include "base/vk_status_table.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The lock family's rows come from the one table of lock status codes; a code
// shows with VK_STATUS_CLASS, success stays 0, and the uncatalogued row is left out.
#define VK_CATALOGUE_ROW(name, code, catalogued, english, chinese) VK_CATALOGUE_ROW_##catalogued(name, code)
#define VK_CATALOGUE_ROW_1(name, code) {(code) == 0 ? 0u : VK_STATUS_CLASS | (code), #name},
#define VK_CATALOGUE_ROW_0(name, code)

// Order matters: look-ups return the first match, and the three families
// (application, host cryptography, lock) each have their own 0.
constexpr std::array<StatusCodeName, 191> kCatalogue = {{
    {0x00000000, "UI_ERROR_OK"},
    {0x00000001, "UI_ERROR_ERROR"},
    {0x00000002, "UI_ERROR_INVALID_PARAM"},
    {0x00000003, "UI_ERROR_CONFIG_FILE_LOST"},
    {0x00000004, "UI_ERROR_MEMORY"},
    {0x00000005, "UI_ERROR_INSUFFICIENT_BUFFER"},
    {0x00000006, "UI_ERROR_CREATE_FILE_FAILED"},
    {0x00000007, "UI_ERROR_OPEN_FILE_FAILED"},
    {0x00000000, "QMC_SUCCESS"},
    {0x01000001, "QMC_ERROR_NO_MEMORY"},
    {0x01000002, "QMC_ERROR_INVALID_PARAMETER"},
    {0x01000003, "QMC_ERROR_INVALID_HASH_ALGO"},
    {0x01000004, "QMC_ERROR_INVALID_CIPHER_ALGO"},
    {0x01000005, "QMC_ERROR_INVALID_MODE"},
    {0x01000006, "QMC_ERROR_INPUTDATA_LENGTH"},
    {0x01000007, "QMC_ERROR_INSUFFICIENT_BUFFER"},
    {0x01000008, "QMC_ERROR_INVALID_KEY_SIZE"},
    {0x01000009, "QMC_ERROR_MAKE_KEY"},
    {0x0100000A, "QMC_ERROR_SIGN"},
    {0x0100000B, "QMC_ERROR_VERIFY"},
    {0x0100000C, "QMC_ERROR_INVALID_INPUT_DATA"},
    {0x0100000D, "QMC_ERROR_BAD_KEY_FORMAT"},
    {0x0100000E, "QMC_ERROR_BAD_KEY_VERSION"},
    {0x0100000F, "QMC_ERROR_BAD_KEY_ALGORITHM"},
    {0x01000010, "QMC_ERROR_BAD_KEY_TYPE"},
    {0x01000011, "QMC_ERROR_BAD_PADDING"},
    {0x01000012, "QMC_ERROR_UNKNOW"},
    VK_STATUS_TABLE(VK_CATALOGUE_ROW){0x00FFFFFF, "UI_ERROR_END"},
}};

} // namespace

StatusCatalogueRows statusCatalogue() {
    return {kCatalogue.data(), kCatalogue.size()};
}

const char *nameOfCode(uint32_t code) {
    const auto row = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                  [code](const StatusCodeName &r) { return r.code == code; });
    return row == kCatalogue.end() ? nullptr : row->name;
}

int64_t codeOfName(const char *name) {
    // No row has an empty name, so only null needs turning away.
    if (name == nullptr) {
        return -1;
    }
    const auto row = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                  [name](const StatusCodeName &r) { return std::strcmp(r.name, name) == 0; });
    return row == kCatalogue.end() ? -1 : static_cast<int64_t>(row->code);
}
