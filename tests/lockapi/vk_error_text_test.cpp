/*
 * Tests the status-text functions of vk_api.h. It checks the name and English text given for each
 * status, and lockErrorText's choice of message by exact raw status and by language. It also
 * checks that the set of statuses with messages matches the catalogue's lock codes exactly.
 * Finally, it checks that the header's functions and records behave the same, with the same
 * layout, when used from a C translation unit.
 */
#include "lockapi/vk_api.h"
#include "shell/status_catalogue.h"
#include "vk_api_c99.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The lock family sits in the top byte; the texts are keyed by raw status, so any status carrying
// this family falls back to the unknown text.
constexpr uint32_t kLockFamily = 0x02000000;

bool hasMessage(uint32_t status) {
    // A status counts as having a message when its English text differs from the fallback.
    return std::strcmp(lockErrorText(status, VK_LANGUAGE_ENGLISH), "unknown error") != 0;
}

TEST(StatusNames, NameAndEnglishTextOfEveryKnownCodeAndNoneOfOthers) {
    const struct {
        uint32_t status;
        const char *name;
        const char *text;
    } cases[] = {
        {0x0000, "VK_SUCCESS", "success"},
        {0xA006, "VK_ERROR_PIN", "PIN error"},
        {0x200A, "VK_ERROR_DEVICE_BUSY_TIMEOUT",
         "Another program kept the lock busy; waiting for it timed out"},
        {0x1234, nullptr, "unknown error"},
        {kLockFamily | 0xA006, nullptr, "unknown error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        if (c.name == nullptr) {
            EXPECT_EQ(vk_status_name(c.status), nullptr);
        } else {
            EXPECT_STREQ(vk_status_name(c.status), c.name);
        }
        EXPECT_STREQ(vk_status_text(c.status), c.text);
    }
    EXPECT_GE(VK_VERSION_NUMBER, VK_VERSION_OF(1, 0, 0));
    // The library's version string must be major.minor.patch, built from the header's own numbers.
    EXPECT_STREQ(vk_library_version(),
                 (std::to_string(VK_VERSION_MAJOR) + "." + std::to_string(VK_VERSION_MINOR) + "." +
                  std::to_string(VK_VERSION_PATCH))
                     .c_str());
}

TEST(LockErrorText, ChoosesTextByExactRawStatusAndLanguage) {
    const struct {
        uint32_t status;
        int language;
        const char *text;
    } cases[] = {
        {0x0000, VK_LANGUAGE_ENGLISH, "success"},
        {0x0000, VK_LANGUAGE_CHINESE, "成功"},
        {0x000E, 3, "Password is incorrect"}, // every language but Chinese is English
        {0x000E, 0, "Password is incorrect"},
        {0x000E, -1, "Password is incorrect"},
        {0x000E, VK_LANGUAGE_CHINESE, "密码错误"},
        {0x2009, VK_LANGUAGE_ENGLISH, "update pkg PID error"},
        {0x2009, VK_LANGUAGE_CHINESE, "升级包PID与锁内PID不一致"},
        {0xA022, VK_LANGUAGE_ENGLISH, "key type error"},
        {0x1234, VK_LANGUAGE_CHINESE, "未知错误"},
        {0x1234, VK_LANGUAGE_ENGLISH, "unknown error"},
        {0xAFFF, VK_LANGUAGE_ENGLISH, "unknown error"},               // VK_ERROR_OTHER has no message
        {kLockFamily | 0x000E, VK_LANGUAGE_ENGLISH, "unknown error"}, // raw status only
        {0xFFFFFFFF, VK_LANGUAGE_CHINESE, "未知错误"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " language " << c.language);
        EXPECT_STREQ(lockErrorText(c.status, c.language), c.text);
    }
}

// The messages are exactly those of the named lock codes (except VK_ERROR_OTHER)
// plus the unnamed 0x2009.
TEST(LockErrorText, HasMessagesForTheNamedLockStatusesOnly) {
    // 0x2009 has a message but no catalogue name; the catalogue's codes are stripped of the family
    // bits so they compare with raw statuses.
    std::set<uint32_t> expected = {0x2009};
    for (const StatusCodeName &row : statusCatalogue()) {
        if (std::strncmp(row.name, "VK_", 3) == 0 && std::strcmp(row.name, "VK_ERROR_OTHER") != 0) {
            expected.insert(row.code & ~kLockFamily);
        }
    }
    // The count pins the catalogue's size, so a code added there without a message, or the
    // reverse, fails here.
    ASSERT_EQ(expected.size(), 163u);
    // Sweeps all 65536 raw statuses; ASSERT stops at the first mismatch, and the 32-bit counter
    // lets the loop end after 0xFFFF.
    for (uint32_t status = 0; status <= 0xFFFF; ++status) {
        ASSERT_EQ(hasMessage(status), expected.count(status) == 1) << std::hex << status;
        if (hasMessage(status)) {
            // Each status with an English message must also have a Chinese one.
            EXPECT_STRNE(lockErrorText(status, VK_LANGUAGE_CHINESE), "未知错误") << std::hex << status;
        }
    }
}

TEST(LockErrorText, HeaderWorksFromC) {
    EXPECT_STREQ(errorTextThroughC(0x000E, VK_LANGUAGE_ENGLISH), "Password is incorrect");
    EXPECT_STREQ(errorTextThroughC(0x1234, VK_LANGUAGE_CHINESE), "未知错误");
    EXPECT_EQ(logHookSetFromC(), 0u);
}

TEST(LockRecords, ArraysOfThemHaveNoGapsInCOrCpp) {
    // 1052 bytes per descriptor and 29 per file record: the record sizes match when seen from C
    // and from C++.
    EXPECT_EQ(recordSizesSeenFromC(), 2u * 1052 + 2u * 29);
    st_vk_lock_file_info files[2];
    // A 29-byte stride between elements shows the file record carries no trailing padding.
    EXPECT_EQ(reinterpret_cast<char *>(&files[1]) - reinterpret_cast<char *>(&files[0]), 29);
}

} // namespace
