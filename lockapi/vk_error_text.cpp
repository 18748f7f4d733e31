#include "lockapi/vk_api.h"

#include "base/vk_status_table.h"

#include <algorithm>
#include <iterator>

namespace {

struct LockMessage {
    uint32_t status;
    const char *english;
    const char *chinese;
};

// By raw lock status, ascending, from the one status table. Texts are kept as
// the lock family has always worded them, slips included, so users can match
// them with older material. A code without a built-in message has null texts.
#define VK_LOCK_MESSAGE(name, code, catalogued, english, chinese) {code, english, chinese},
constexpr LockMessage kLockMessages[] = {VK_STATUS_TABLE(VK_LOCK_MESSAGE)};
#undef VK_LOCK_MESSAGE

const LockMessage *findMessage(uint32_t status) {
    const auto found = std::find_if(std::begin(kLockMessages), std::end(kLockMessages),
                                    [status](const LockMessage &m) { return m.status == status; });
    return found == std::end(kLockMessages) || found->english == nullptr ? nullptr : &*found;
}

} // namespace

extern "C" const char *lockErrorText(uint32_t status, int language) {
    const bool chinese = language == VK_LANGUAGE_CHINESE;
    const LockMessage *message = findMessage(status);
    if (message == nullptr) {
        return chinese ? "未知错误" : "unknown error";
    }
    return chinese ? message->chinese : message->english;
}

extern "C" const char *vk_library_version(void) {
    return VELKOR_LIBRARY_VERSION;
}
