// The errorcode.xml that ships beside the executables.
#include "lockapi/vk_api.h"
#include "shell/status_catalogue.h"
#include "shell/status_texts.h"

#include "base/vk_status_table.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Lock statuses carry this family bit on top of the raw lock status; for example 0x0200A006 masked
// with ~0x02000000 gives 0xA006.
constexpr uint32_t kLockFamily = 0x02000000;

class ShippedErrorcodeXml : public ::testing::Test {
protected:
    // The file is loaded once for the whole suite: the Chinese texts go into the shared instance
    // and the English texts into the static english.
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
        // "Unkown" is the text given for a name with no usable record, so getting it here means
        // the row has no text.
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
        // Removes the family bit to recover the raw status that lockErrorText takes.
        const uint32_t raw = row.code & ~kLockFamily;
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
    // 0x02002009 has no catalogue name, so nameOfCode returns nullptr, and looking up a null name
    // gives "Unkown".
    EXPECT_EQ(nameOfCode(kLockFamily | 0x2009), nullptr);
    EXPECT_EQ(english.errorTextByName(nameOfCode(kLockFamily | 0x2009)), "Unkown");
    EXPECT_EQ(chinese().errorTextByName("VK_ERROR_PIN"), "错误PIN 码");
}

// Every lock code of errorcode.xml by name, with its number (the low part).
void collectLockCodes(const tinyxml2::XMLElement *parent, std::map<std::string, uint32_t> &codes) {
    // Recurses depth-first into every element, so records nested at any depth are collected.
    for (const tinyxml2::XMLElement *child = parent->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char *name = child->Attribute("valueMaco");
        if (std::strcmp(child->Name(), "error_code") == 0 && name != nullptr &&
            std::strncmp(name, "VK_", 3) == 0) {
            EXPECT_EQ(codes.count(name), 0u) << name << " twice";
            // Base 0 lets stoul read both "0x"-prefixed hexadecimal and plain decimal values.
            codes[name] = static_cast<uint32_t>(std::stoul(child->Attribute("value"), nullptr, 0));
        }
        collectLockCodes(child, codes);
    }
}

TEST(StatusTable, AgreesWithErrorcodeXmlOnEveryNameAndNumber) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(VELKOR_ERRORCODE_XML), tinyxml2::XML_SUCCESS);
    std::map<std::string, uint32_t> in_file;
    collectLockCodes(document.RootElement(), in_file);

    std::map<std::string, uint32_t> in_table;
// Each table row expands to an if statement that records only the catalogued rows, keyed by name.
#define TABLE_ROW(name, code, catalogued, english, chinese)                                                  \
    if (catalogued)                                                                                          \
        in_table[#name] = code;
    VK_STATUS_TABLE(TABLE_ROW)
#undef TABLE_ROW
    EXPECT_EQ(in_file, in_table);
    // 163 matches the number of "VK_" rows that the catalogue holds.
    EXPECT_EQ(in_table.size(), 163u);
}

} // namespace
