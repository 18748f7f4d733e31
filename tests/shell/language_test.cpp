/*
 * Checks how LanguageSettings picks the running language at startup from the stored
 * "config.language" value or, when none is stored, from the system locale. Each case uses its own
 * temporary configuration file, so earlier cases leave nothing behind. The other tests cover three
 * more things: a configuration file that cannot be read, a language chosen on the command line,
 * and a language stored through storeLanguage while the running language stays as it was.
 */
#include "shell/language.h"
#include "shell/settings.h"
#include "test_files.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

class LanguageTest : public ::testing::Test {
protected:
    // Declared before settings_ so the directory exists and has a path when settings_ is built
    // from it.
    QTemporaryDir dir_;
    SettingsDocument settings_{dir_.path() + QStringLiteral("/config.xml")};
};

TEST_F(LanguageTest, StartupLanguageFromLocaleAndStoredValue) {
    // Without a stored value the locale decides: English gives kLanguageEnglish and stores "2",
    // and any other locale, German included, gives kLanguageChinese and stores "1". A stored value
    // wins over the locale and is left as written, so "abc" runs as 0 and "7" runs as 7.
    const struct {
        QLocale::Language locale;
        const char *stored; // null: nothing stored yet
        int expectedLanguage;
        const char *expectedStored;
    } cases[] = {
        {QLocale::English, nullptr, kLanguageEnglish, "2"},
        {QLocale::Chinese, nullptr, kLanguageChinese, "1"},
        {QLocale::German, nullptr, kLanguageChinese, "1"},
        {QLocale::Chinese, "2", kLanguageEnglish, "2"},
        {QLocale::English, "1", kLanguageChinese, "1"},
        {QLocale::Chinese, "abc", 0, "abc"},
        {QLocale::English, "7", 7, "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "locale " << c.locale << " stored " << (c.stored ? c.stored : "(none)"));
        QTemporaryDir dir;
        SettingsDocument settings(dir.path() + QStringLiteral("/config.xml"));
        if (c.stored != nullptr) {
            ASSERT_EQ(settings.setSettingValue("config.language", c.stored), 0);
        }
        // Constructing LanguageSettings is what writes the default; nothing is stored before this
        // line.
        const LanguageSettings language(settings, QLocale(c.locale));
        EXPECT_EQ(language.language(), c.expectedLanguage);
        EXPECT_EQ(settings.settingValue("config.language"), c.expectedStored);
    }
}

TEST_F(LanguageTest, UnreadableConfigurationIsLeftAloneUntilALanguageIsChosen) {
    // The element is cut off mid-tag, so the document cannot be parsed.
    const QByteArray broken = "<config><language>2</lang";
    writeFileBytes(settings_.filePath(), broken);
    SettingsDocument settings(settings_.filePath());
    LanguageSettings language(settings, QLocale(QLocale::English));
    // The unreadable file falls back to the locale, and its bytes stay untouched until a language
    // is chosen.
    EXPECT_EQ(language.language(), kLanguageEnglish);
    EXPECT_EQ(readFileBytes(settings.filePath()), broken);

    const char *argv[] = {"velkor-devtool", "zh-cn"};
    // argc 2 is the program name plus one argument; choosing "zh-cn" stores "1", and storing first
    // moves the unreadable file to the set-aside path.
    applyCommandLineLanguage(language, 2, argv);
    EXPECT_EQ(readFileBytes(settings.setAsidePath()), broken);
    EXPECT_EQ(settings.settingValue("config.language"), "1");
}

TEST_F(LanguageTest, MenuChoiceIsStoredButTheRunningLanguageStays) {
    LanguageSettings language(settings_, QLocale(QLocale::Chinese));
    // storeLanguage returns 0 once "2" is written. The value read at construction keeps governing
    // this run, so language() still gives Chinese.
    ASSERT_EQ(language.storeLanguage(kLanguageEnglish), 0);
    EXPECT_EQ(language.language(), kLanguageChinese);
    EXPECT_EQ(settings_.settingValue("config.language"), "2");
}

TEST_F(LanguageTest, StoringReportsAnUnwritableConfiguration) {
    // A plain file where the configuration directory should be.
    const QString blocker = dir_.path() + QStringLiteral("/not-a-directory");
    // Because "not-a-directory" is a plain file, the configuration's parent directory cannot be
    // created beneath it, so the write fails.
    writeFileBytes(blocker, "x");
    SettingsDocument unwritable(blocker + QStringLiteral("/config.xml"));
    LanguageSettings language(unwritable, QLocale(QLocale::Chinese));
    EXPECT_EQ(language.storeLanguage(kLanguageEnglish), -1);
}

TEST_F(LanguageTest, OnlyOneKnownArgumentSelectsAndStoresTheLanguage) {
    const struct {
        std::vector<const char *> argv;
        // Only a single argument after the program name, matched exactly and case-sensitively
        // against "english" or "zh-cn", selects a language. Two arguments, "English", an unknown
        // word, an empty string or no argument at all leave it at 0.
        int expectedLanguage;
    } cases[] = {
        {{"velkor-devtool", "english"}, kLanguageEnglish},
        {{"velkor-devtool", "zh-cn"}, kLanguageChinese},
        {{"velkor-devtool", "english", "zh-cn"}, 0},
        {{"velkor-devtool", "English"}, 0},
        {{"velkor-devtool", "french"}, 0},
        {{"velkor-devtool", ""}, 0},
        {{"velkor-devtool"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "argc " << c.argv.size() << " last " << c.argv.back());
        QTemporaryDir dir;
        SettingsDocument settings(dir.path() + QStringLiteral("/config.xml"));
        // 0 stands for "unchanged", so start from a value no argument selects.
        ASSERT_EQ(settings.setSettingValue("config.language", "0"), 0);
        LanguageSettings language(settings, QLocale(QLocale::Chinese));

        applyCommandLineLanguage(language, static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(language.language(), c.expectedLanguage);
        // std::to_string makes the stored text "2", "1" or "0"; "0" shows that the seeded value
        // was not overwritten.
        EXPECT_EQ(settings.settingValue("config.language"), std::to_string(c.expectedLanguage));
    }
}

} // namespace
