#include "lockapi/vk_api.h"

#include "base/vk_status_table.h"

#include <algorithm>
#include <iterator>

namespace {

struct LockMessage {
    uint32_t status;
    const char *name;
    const char *english;
    const char *chinese;
};

// By raw lock status, ascending, from the one status table. Texts are kept as
// the lock family has always worded them, slips included, so users can match
// them with older material. A code without a built-in message has null texts.
#define VK_LOCK_MESSAGE(name, code, catalogued, english, chinese) {code, #name, english, chinese},
constexpr LockMessage kLockMessages[] = {VK_STATUS_TABLE(VK_LOCK_MESSAGE)};
#undef VK_LOCK_MESSAGE

const LockMessage *findStatus(uint32_t status) {
    const auto found = std::find_if(std::begin(kLockMessages), std::end(kLockMessages),
                                    [status](const LockMessage &m) { return m.status == status; });
    return found == std::end(kLockMessages) ? nullptr : &*found;
}

const LockMessage *findMessage(uint32_t status) {
    const LockMessage *found = findStatus(status);
    return found == nullptr || found->english == nullptr ? nullptr : found;
}

// The header's version macros and the version the build gives the library are one.
constexpr bool sameText(const char *a, const char *b) {
    return *a == *b && (*a == '\0' || sameText(a + 1, b + 1));
}
#define VK_TEXT_OF(x) #x
#define VK_VERSION_TEXT(major, minor, patch) VK_TEXT_OF(major) "." VK_TEXT_OF(minor) "." VK_TEXT_OF(patch)
static_assert(sameText(VK_VERSION_TEXT(VK_VERSION_MAJOR, VK_VERSION_MINOR, VK_VERSION_PATCH),
                       VELKOR_LIBRARY_VERSION),
              "the version macros of vk_api.h follow the project's version");

} // namespace

extern "C" const char *lockErrorText(uint32_t status, int language) {
    const bool chinese = language == VK_LANGUAGE_CHINESE;
    const LockMessage *message = findMessage(status);
    if (message == nullptr) {
        return chinese ? "未知错误" : "unknown error";
    }
    return chinese ? message->chinese : message->english;
}

extern "C" const char *vk_status_name(uint32_t status) {
    const LockMessage *found = findStatus(status);
    return found == nullptr ? nullptr : found->name;
}

extern "C" const char *vk_status_text(uint32_t status) {
    return lockErrorText(status, VK_LANGUAGE_ENGLISH);
}

extern "C" const char *vk_library_version(void) {
    return VELKOR_LIBRARY_VERSION;
}
