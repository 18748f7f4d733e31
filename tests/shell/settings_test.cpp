/*
 * Checks SettingsDocument, which maps dotted keys such as "config.window.width" onto nested
 * elements under a "config" root in an XML file. Reads give an empty string for anything they
 * cannot find, and writes return 0 or -1. Building a document creates its directory. A file that
 * cannot be used is left as it is until the first successful write, which copies it to
 * setAsidePath() and then writes a fresh document.
 */
#include "shell/settings.h"
#include "test_files.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Declared before path_, so path_ is built from a directory that already exists.
    QTemporaryDir dir_;
    // A directory that does not exist yet: the settings create it.
    const QString path_ = dir_.path() + QStringLiteral("/Velkor/velkor-devtool/config.xml");
};

TEST_F(SettingsTest, FirstWriteCreatesDirectoryAndFileThatReadsBack) {
    SettingsDocument settings(path_);
    // The directory exists straight after construction, before any write.
    EXPECT_TRUE(QFileInfo(path_).absoluteDir().exists());
    // With no file on disk, reading a key yields an empty string.
    EXPECT_EQ(settings.settingValue("config.language"), "");

    ASSERT_EQ(settings.setSettingValue("config.language", "2"), 0);
    EXPECT_EQ(settings.settingValue("config.language"), "2");
    // A second document opened on the same path shows that the value reached the file.
    EXPECT_EQ(SettingsDocument(path_).settingValue("config.language"), "2");
    EXPECT_TRUE(readFileBytes(path_).contains("<config>"));
}

TEST_F(SettingsTest, WriteCreatesMissingElementsAndKeepsTheRest) {
    writeFileBytes(path_, "<config><other>x</other></config>");
    SettingsDocument settings(path_);
    // Creates the missing "window" element and its "width" child under the root; the next write
    // replaces the text of the existing "other".
    ASSERT_EQ(settings.setSettingValue("config.window.width", "800"), 0);
    ASSERT_EQ(settings.setSettingValue("config.other", "y"), 0);

    SettingsDocument reread(path_);
    EXPECT_EQ(reread.settingValue("config.window.width"), "800");
    EXPECT_EQ(reread.settingValue("config.other"), "y");
}

TEST_F(SettingsTest, ReadsOnlyExistingPathsUnderTheRightRoot) {
    writeFileBytes(path_, "<config><language>1</language><nested><a>deep</a></nested></config>");
    const SettingsDocument settings(path_);
    const struct {
        const char *key;
        const char *expected;
    } cases[] = {
        {"config.language", "1"},
        {"config.nested.a", "deep"},
        {nullptr, ""},
        {"", ""},
        {"settings.language", ""},
        {"config.missing", ""},
        {"config.nested", ""},
        {"config..language", ""},
        {"config.language.", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(settings.settingValue(c.key), c.expected) << (c.key != nullptr ? c.key : "(null)");
    }
}

TEST_F(SettingsTest, RejectedWritesLeaveNoFile) {
    SettingsDocument settings(path_);
    const struct {
        const char *key;
        const char *value;
    } cases[] = {
        {nullptr, "1"},      {"", "1"},           {"config.language", nullptr}, {"config..language", "1"},
        {"config.a b", "1"}, {"config.<x>", "1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(settings.setSettingValue(c.key, c.value), -1) << (c.key != nullptr ? c.key : "(null)");
    }
    // Since every write was refused, no file was ever created.
    EXPECT_FALSE(QFileInfo::exists(path_));
}

TEST_F(SettingsTest, FailedWriteIsReported) {
    const QString blocker = dir_.path() + QStringLiteral("/not-a-directory");
    writeFileBytes(blocker, "x");
    SettingsDocument settings(blocker + QStringLiteral("/config.xml"));
    EXPECT_EQ(settings.setSettingValue("config.language", "1"), -1);
}

// A file we cannot use is the user's until a setting is written; then it is kept aside, not lost.
TEST_F(SettingsTest, UnusableFileIsKeptUntilWrittenThenMovedAside) {
    const struct {
        const char *name;
        QByteArray contents;
    } cases[] = {
        {"truncated", "<config><language>1</lang"},
        {"empty", ""},
        {"binary", QByteArray("\x00\xff\xfe<\x01", 5)},
        {"other root", "<settings><language>2</language></settings>"},
        {"too deep",
         "<config>" + QByteArray("<a>").repeated(500) + QByteArray("</a>").repeated(500) + "</config>"},
        {"huge", "<config><language>2</language>" + QByteArray(2 << 20, ' ') + "</config>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the ".broken" file from the previous case, so the bytes read back later are this
        // case's own.
        QFile::remove(path_ + QStringLiteral(".broken"));
        writeFileBytes(path_, c.contents);

        SettingsDocument settings(path_);
        // An unusable file reads as empty and is not rewritten merely by being read.
        EXPECT_EQ(settings.settingValue("config.language"), "");
        EXPECT_EQ(readFileBytes(path_), c.contents);

        ASSERT_EQ(settings.setSettingValue("config.language", "1"), 0);
        EXPECT_EQ(readFileBytes(settings.setAsidePath()), c.contents);
        EXPECT_EQ(SettingsDocument(path_).settingValue("config.language"), "1");
    }
}

TEST_F(SettingsTest, SoundFileIsNotMovedAside) {
    writeFileBytes(path_, "<config><language>2</language></config>");
    SettingsDocument settings(path_);
    ASSERT_EQ(settings.setSettingValue("config.language", "1"), 0);
    // A file that parses is overwritten in place and gets no set-aside copy.
    EXPECT_FALSE(QFileInfo::exists(settings.setAsidePath()));
}

} // namespace
