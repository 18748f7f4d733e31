/*
 * Tests failureLine, which builds a failure message from an operation text and a status code using
 * the StatusTexts and TextTable singletons. Each test writes small catalogue files into a
 * temporary directory, loads both singletons for one language, and compares the composed line. The
 * expected line is the translated operation, a blank in English or nothing in Chinese, the
 * translated word for error code, the code as eight lowercase hex digits, the status text in
 * parentheses or "Unkown", and the translated closing mark. Some codes add a hint on a second
 * line. The singletons keep the last language loaded, so each check loads the language it expects
 * first.
 */
#include "shell/failure_line.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"
#include "test_files.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>

// gtest finds this overload for QString, so assertion failures print the text as quoted UTF-8
// instead of raw bytes.
void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Codes inside a family are looked up with the family id added, as the cases show: 0xA006 is found
// as 0x0200A006. The 0xA004 entry has English only and contains % placeholders.
const char *const kStatusTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<error_codes>
    <error_code value="0" valueMaco="UI_ERROR_OK"><zh-cn>成功</zh-cn><english>Success</english></error_code>
    <family id="0x02000000">
        <error_code value="0xA004" valueMaco="VK_ERROR_PARAM"><english>100% of %1 wrong</english></error_code>
        <error_code value="0xA006" valueMaco="VK_ERROR_PIN"><zh-cn>错误PIN码</zh-cn><english>PIN error</english></error_code>
    </family>
</error_codes>
)";

// "Saving failed! " ends with a blank that composition must not double. "！" is translated
// separately as the line's closing mark.
const char *const kTextTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<translation>
    <item text="验证失败！"><zh-cn>验证失败！</zh-cn><english>Verification failed.</english></item>
    <item text="保存失败！"><zh-cn>保存失败！</zh-cn><english>Saving failed! </english></item>
    <item text="签名失败"><zh-cn>签名失败</zh-cn><english>Signing failed!</english></item>
    <item text="请先验证开发者PIN。"><zh-cn>请先验证开发者PIN。</zh-cn><english>Verify the developer PIN first.</english></item>
    <item text="错误码"><zh-cn>错误码</zh-cn><english>Error code</english></item>
    <item text="！"><zh-cn>！</zh-cn><english>!</english></item>
</translation>
)";

class FailureLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFileBytes(statusPath_, kStatusTexts);
        writeFileBytes(tablePath_, kTextTable);
    }

    void loadLanguage(const char *key) {
        // Both loaders are expected to return 0 on success.
        ASSERT_EQ(StatusTexts::instance().loadStatusTexts(statusPath_.toUtf8().constData(), key), 0);
        ASSERT_EQ(TextTable::instance().loadTextTable(tablePath_.toUtf8().constData(), key), 0);
    }

    QTemporaryDir dir_;
    // dir_ is declared before the paths, so it already exists when they are built from
    // dir_.path().
    const QString statusPath_ = dir_.path() + QStringLiteral("/errorcode.xml");
    const QString tablePath_ = dir_.path() + QStringLiteral("/translation.xml");
};

TEST_F(FailureLineTest, ComposesTranslatedTextCodeAndStatusText) {
    // Worked case: English with 0x0200A006 gives "Verification failed." + " " + "Error code" + ":
    // 0x0200a006(" + "PIN error" + ")" + "!".
    const struct {
        const char *language;
        const char *operation;
        uint32_t code;
        const char *expected;
    } cases[] = {
        {"zh-cn", "验证失败！", 0x0200A006, "验证失败！错误码: 0x0200a006(错误PIN码)！"},
        {"english", "验证失败！", 0x0200A006, "Verification failed. Error code: 0x0200a006(PIN error)!"},
        {"english", "验证失败！", 0, "Verification failed. Error code: 0x00000000(Success)!"},
        // A code without a name in the catalogue, and a name without a text for the language.
        {"english", "验证失败！", 0x02002009, "Verification failed. Error code: 0x02002009(Unkown)!"},
        {"zh-cn", "验证失败！", 0x0200A004, "验证失败！错误码: 0x0200a004(Unkown)！"},
        // Placeholders inside a status text are shown as written.
        {"english", "验证失败！", 0x0200A004,
         "Verification failed. Error code: 0x0200a004(100% of %1 wrong)!"},
        // The failure line joins the sentences, whatever blanks a translation ends with.
        {"english", "保存失败！", 0x0200A006, "Saving failed! Error code: 0x0200a006(PIN error)!"},
        {"zh-cn", "签名失败", 0x0200A006, "签名失败错误码: 0x0200a006(错误PIN码)！"},
        {"english", "签名失败", 0x0200A006, "Signing failed! Error code: 0x0200a006(PIN error)!"},
        // A text the table does not have is joined as the language joins sentences too.
        {"english", "无此文本", 0x0200A006, "无此文本 Error code: 0x0200a006(PIN error)!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.operation << " 0x" << std::hex << c.code);
        // The cases mix languages, so each case reloads both singletons before composing.
        loadLanguage(c.language);
        EXPECT_EQ(failureLine(c.operation, c.code), QString::fromUtf8(c.expected));
    }
}

TEST_F(FailureLineTest, KnownCausesGetAHintOnALineOfTheirOwn) {
    loadLanguage("english");
    // 0x0200A008 has no catalogue entry, so its text is Unkown, yet it still gets the
    // developer-PIN hint after a newline. firstLineOf returns the part before that newline.
    const QString privilege = failureLine("验证失败！", 0x0200A008);
    EXPECT_EQ(privilege, QStringLiteral("Verification failed. Error code: 0x0200a008(Unkown)!\n"
                                        "Verify the developer PIN first."));
    EXPECT_EQ(firstLineOf(privilege), QStringLiteral("Verification failed. Error code: 0x0200a008(Unkown)!"));
    EXPECT_TRUE(
        failureLine("验证失败！", 0x0200000D).endsWith(QStringLiteral("\nVerify the developer PIN first.")));
    // Hints with no English in this table show their source text; the shipped table has them all.
    EXPECT_TRUE(failureLine("验证失败！", 0x0200000A).contains(QStringLiteral("udev")));
    EXPECT_TRUE(failureLine("验证失败！", 0x0200000E).contains(QStringLiteral("config.login_value")));
    // A wrong PIN, any other lock status, and the statuses of other families get none.
    for (const uint32_t code : {0x0200A006u, 0x02000015u, 0x0000000Du, 0x0100000Eu}) {
        EXPECT_FALSE(failureLine("验证失败！", code).contains(QLatin1Char('\n'))) << std::hex << code;
    }
    loadLanguage("zh-cn");
    EXPECT_EQ(failureLine("验证失败！", 0x0200A008),
              QStringLiteral("验证失败！错误码: 0x0200a008(Unkown)！\n请先验证开发者PIN。"));
}

TEST_F(FailureLineTest, EveryShippedTextJoinsTheCodeAsItsLanguageJoinsSentences) {
    // VELKOR_TEXT_TABLE is a build-time path to the shipped table. The regex collects every item's
    // text attribute, and the size check guards against a path that points to a near-empty file.
    const QString table = QStringLiteral(VELKOR_TEXT_TABLE);
    const QString contents = QString::fromUtf8(readFileBytes(table));
    const QRegularExpression sourceText(QStringLiteral("<item text=\"([^\"]+)\""));
    QStringList sources;
    for (auto match = sourceText.globalMatch(contents); match.hasNext();) {
        sources << match.next().captured(1);
    }
    ASSERT_GT(sources.size(), 50);
    for (const char *language : {"zh-cn", "english"}) {
        ASSERT_EQ(TextTable::instance().loadTextTable(table.toUtf8().constData(), language), 0);
        const QString codeWord = translate("错误码");
        for (const QString &source : sources) {
            const QString translated = translate(source.toUtf8().constData());
            SCOPED_TRACE(testing::Message() << language << ": " << source.toStdString());
            // No translation carries the blank that joins it to another sentence.
            EXPECT_EQ(translated, translated.trimmed());
            const QString line = failureLine(source.toUtf8().constData(), 0x0200A006);
            // For example, English "验证失败！" must start "Verification failed. Error code:", while
            // Chinese gives "验证失败！错误码:" with no blank.
            const QString expectedJoin =
                translated + QLatin1String(std::strcmp(language, "english") == 0 ? " " : "") + codeWord + ':';
            EXPECT_TRUE(line.startsWith(expectedJoin)) << line.toStdString();
        }
    }
    // The two verification failures read apart in English.
    EXPECT_NE(translate("验证失败！"), translate("验签失败!"));
}

TEST_F(FailureLineTest, WrongPinWithTheShippedStatusTexts) {
    if (!QFileInfo::exists(QStringLiteral(VELKOR_ERRORCODE_XML))) {
        GTEST_SKIP() << "errorcode.xml not built";
    }
    for (const char *language : {"zh-cn", "english"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(StatusTexts::instance().loadStatusTexts(VELKOR_ERRORCODE_XML, language), 0);
        ASSERT_EQ(TextTable::instance().loadTextTable(tablePath_.toUtf8().constData(), language), 0);
        // The status is looked up by its macro name. A result other than Unkown shows that the
        // shipped file has VK_ERROR_PIN in this language. The expected line is assembled from the
        // same translate calls, so only the joining is under test.
        const std::string pinText = StatusTexts::instance().errorTextByName("VK_ERROR_PIN");
        EXPECT_NE(pinText, "Unkown");
        EXPECT_EQ(failureLine("验证失败！", 0x0200A006),
                  translate("验证失败！") + QLatin1String(std::strcmp(language, "english") == 0 ? " " : "") +
                      translate("错误码") + QStringLiteral(": 0x0200a006(") +
                      QString::fromStdString(pinText) + QStringLiteral(")") + translate("！"));
    }
}

} // namespace
