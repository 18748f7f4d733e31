/*
 * Checks failureLine, which joins the translated prefix, the translated "错误码", ": 0x" with the
 * code in eight lowercase hex digits, the status text in parentheses, and a translated "！". Each
 * test writes a small status catalogue and text table into a temporary directory and loads one
 * language into the shared StatusTexts and TextTable instances before composing. The table-driven
 * cases cover both languages, a code missing from the catalogue and a named code without text for
 * the language, each giving "Unkown", and placeholders kept verbatim. The second test repeats the
 * wrong-PIN line against the shipped errorcode.xml and is skipped when that file is not built.
 */
#include "shell/failure_line.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"
#include "test_files.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Code 0 sits outside any family; 0xA004 has English text only, so loading zh-cn leaves it without
// a text.
const char *const kStatusTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<error_codes>
    <error_code value="0" valueMaco="UI_ERROR_OK"><zh-cn>成功</zh-cn><english>Success</english></error_code>
    <family id="0x02000000">
        <error_code value="0xA004" valueMaco="VK_ERROR_PARAM"><english>100% of %1 wrong</english></error_code>
        <error_code value="0xA006" valueMaco="VK_ERROR_PIN"><zh-cn>错误PIN码</zh-cn><english>PIN error</english></error_code>
    </family>
</error_codes>
)";

// The three entries failureLine translates, keyed by their Chinese text.
const char *const kTextTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<translation>
    <item text="验证失败！"><zh-cn>验证失败！</zh-cn><english>Verification failed.</english></item>
    <item text="错误码"><zh-cn>错误码</zh-cn><english>Error code</english></item>
    <item text="！"><zh-cn>！</zh-cn><english>!</english></item>
</translation>
)";

class FailureLineTest : public ::testing::Test {
protected:
    // Both files are written again for each test into that test's own temporary directory.
    void SetUp() override {
        writeFileBytes(statusPath_, kStatusTexts);
        writeFileBytes(tablePath_, kTextTable);
    }

    void loadLanguage(const char *key) {
        ASSERT_EQ(StatusTexts::instance().loadStatusTexts(statusPath_.toUtf8().constData(), key), 0);
        ASSERT_EQ(TextTable::instance().loadTextTable(tablePath_.toUtf8().constData(), key), 0);
    }

    // Declared before the paths, which are built from its path; member initialisation follows
    // declaration order.
    QTemporaryDir dir_;
    const QString statusPath_ = dir_.path() + QStringLiteral("/errorcode.xml");
    const QString tablePath_ = dir_.path() + QStringLiteral("/translation.xml");
};

TEST_F(FailureLineTest, ComposesTranslatedTextCodeAndStatusText) {
    const struct {
        const char *language;
        uint32_t code;
        const char *expected;
    } cases[] = {
        {"zh-cn", 0x0200A006, "验证失败！错误码: 0x0200a006(错误PIN码)！"},
        {"english", 0x0200A006, "Verification failed.Error code: 0x0200a006(PIN error)!"},
        {"english", 0, "Verification failed.Error code: 0x00000000(Success)!"},
        // A code without a name in the catalogue, and a name without a text for the language.
        {"english", 0x02002009, "Verification failed.Error code: 0x02002009(Unkown)!"},
        {"zh-cn", 0x0200A004, "验证失败！错误码: 0x0200a004(Unkown)！"},
        // Placeholders inside a status text are shown as written.
        {"english", 0x0200A004, "Verification failed.Error code: 0x0200a004(100% of %1 wrong)!"},
    };
    // The language is reloaded for each case, as the shared instances keep whichever was loaded
    // last.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " 0x" << std::hex << c.code);
        loadLanguage(c.language);
        EXPECT_EQ(failureLine("验证失败！", c.code), QString::fromUtf8(c.expected));
    }
}

TEST_F(FailureLineTest, WrongPinWithTheShippedStatusTexts) {
    if (!QFileInfo::exists(QStringLiteral(VELKOR_ERRORCODE_XML))) {
        GTEST_SKIP() << "errorcode.xml not built";
    }
    for (const char *language : {"zh-cn", "english"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, language), 0);
        ASSERT_EQ(TextTable::instance().loadTextTable(tablePath_.toUtf8().constData(), language), 0);
        // The expected line is built from the shipped text itself, so a change to that text does
        // not break the test.
        const std::string pinText = StatusTexts::instance().errorTextByName("VK_ERROR_PIN");
        EXPECT_NE(pinText, "Unkown");
        EXPECT_EQ(failureLine("验证失败！", 0x0200A006),
                  translate("验证失败！") + translate("错误码") + QStringLiteral(": 0x0200a006(") +
                      QString::fromStdString(pinText) + QStringLiteral(")") + translate("！"));
    }
}

} // namespace
