// The errorcode.xml that ships beside the executables.
#include "status_catalogue.h"
#include "status_texts.h"
#include "vk_api.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The family bit set in every lock status code; clearing it gives the lock API's own code, e.g.
// 0x0200A006 becomes 0xA006.
constexpr uint32_t kLockFamily = 0x02000000;

class ShippedErrorcodeXml : public ::testing::Test {
protected:
    // Loaded once for the suite: Chinese into the shared instance, English into a separate one, so
    // both languages can be compared in a single test.
    static void SetUpTestSuite() {
        ASSERT_EQ(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, "zh-cn"), 0);
        ASSERT_EQ(english.loadStatusTexts(VELKOR_ERRORCODE_XML, "english"), 0);
    }
    static const StatusTexts &chinese() { return StatusTexts::instance(); }
    static StatusTexts english;
};
StatusTexts ShippedErrorcodeXml::english;

TEST_F(ShippedErrorcodeXml, EveryCatalogueNameHasTextsInBothLanguages) {
    for (const StatusCodeName &row : statusCatalogue()) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(chinese().errorTextByName(row.name), "Unkown");
        EXPECT_NE(english.errorTextByName(row.name), "Unkown");
        // The file's codes agree with the catalogue: by code, the first
        // catalogue row with that code is the record found.
        EXPECT_EQ(english.errorTextByCode(row.code), english.errorTextByName(nameOfCode(row.code)));
        EXPECT_EQ(chinese().errorTextByCode(row.code), chinese().errorTextByName(nameOfCode(row.code)));
    }
}

TEST_F(ShippedErrorcodeXml, LockTextsAreTheLockApiMessages) {
    for (const StatusCodeName &row : statusCatalogue()) {
        const uint32_t raw = row.code & ~kLockFamily;
        // Only VK_ names are compared, and a code whose English lock message is "unknown error"
        // has no built-in text to match.
        if (std::strncmp(row.name, "VK_", 3) != 0 ||
            std::strcmp(lockErrorText(raw, VK_LANGUAGE_ENGLISH), "unknown error") == 0) {
            continue; // VK_ERROR_OTHER has no built-in message
        }
        SCOPED_TRACE(row.name);
        EXPECT_EQ(english.errorTextByName(row.name), lockErrorText(raw, VK_LANGUAGE_ENGLISH));
        EXPECT_EQ(chinese().errorTextByName(row.name), lockErrorText(raw, VK_LANGUAGE_CHINESE));
    }
}

TEST_F(ShippedErrorcodeXml, UnnamedLockStatusShowsUnkown) {
    // 0x2009 has no catalogue name, and looking up that null name gives "Unkown".
    EXPECT_EQ(nameOfCode(kLockFamily | 0x2009), nullptr);
    EXPECT_EQ(english.errorTextByName(nameOfCode(kLockFamily | 0x2009)), "Unkown");
    // The shipped Chinese text for a wrong PIN is matched exactly, including its space.
    EXPECT_EQ(chinese().errorTextByName("VK_ERROR_PIN"), "错误PIN 码");
}

} // namespace
