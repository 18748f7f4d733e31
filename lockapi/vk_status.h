// Status codes the lock command API returns itself (low parts; the
// application adds 0x02000000 before showing them). Codes of the core pass
// through unchanged.
#ifndef VELKOR_LOCKAPI_VK_STATUS_H
#define VELKOR_LOCKAPI_VK_STATUS_H

#include <cstdint>

namespace vk {

constexpr uint32_t VK_SUCCESS = 0;
constexpr uint32_t VK_ERROR_INVALID_HANDLE = 0x0001;
constexpr uint32_t VK_ERROR_INSUFFICIENT_BUFFER = 0x0007;
constexpr uint32_t VK_ERROR_FILE_NOT_FOUND = 0x000C;
constexpr uint32_t VK_ERROR_ALREADY_EXCLUSIVELY_LOGIN = 0x0018;
constexpr uint32_t VK_ERROR_ALREADY_SHARED_LOGIN = 0x0019;

constexpr uint32_t VK_ERROR_NO_PID_DEVICE = 0x2001;
constexpr uint32_t VK_ERROR_RET_DATA_FORMAT = 0x2002;
constexpr uint32_t VK_ERROR_FILE_NAME_LEN = 0x2003;
constexpr uint32_t VK_ERROR_FILE_COUNT_MAX = 0x2006;
constexpr uint32_t VK_ERROR_MALLOC_MEMORY = 0x2007;
constexpr uint32_t VK_ERROR_PIN_LENGTH = 0x2008;

// Status words of the resident program from VK_ERROR_ENTRY_TYPE to
// VK_ERROR_KEY_TYPE pass through as they are.
constexpr uint32_t VK_ERROR_ENTRY_TYPE = 0xA001;
constexpr uint32_t VK_ERROR_PARAM = 0xA004;
constexpr uint32_t VK_ERROR_DATA_LENGTH = 0xA005;
constexpr uint32_t VK_ERROR_KEY_TYPE = 0xA022;
// Any other word the program answers.
constexpr uint32_t VK_ERROR_OTHER = 0xAFFF;

} // namespace vk

#endif
