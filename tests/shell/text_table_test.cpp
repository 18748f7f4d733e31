#include "shell/text_table.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char *const kTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<translation>
    <item text="确定"><zh-cn>确定</zh-cn><english>OK</english></item>
    <item text="确定"><english>Second OK</english></item>
    <item text="提示"><zh-cn>提示</zh-cn></item>
    <item text="现在"><zh-cn>立即</zh-cn><english></english></item>
    <item text="稍后"/>
    <item text="稍后"><english>Later</english></item>
    <item><english>No source</english></item>
    <item text=""><english>Empty source</english></item>
</translation>
)";

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override { writeFileBytes(path_, kTable); }

    QTemporaryDir dir_;
    const QString path_ = dir_.path() + QStringLiteral("/translation.xml");
    const QByteArray pathBytes_ = path_.toUtf8();
    TextTable table_;
};

TEST_F(TextTableTest, FirstEntryWinsAndMissingTranslationsFallBackToTheSource) {
    ASSERT_EQ(table_.loadTextTable(pathBytes_.constData(), "english"), 0);
    const struct {
        const char *source;
        const char *expected;
    } cases[] = {
        {"确定", "OK"},           // the later duplicate is ignored
        {"提示", "提示"},         // no english child
        {"现在", "现在"},         // empty translation
        {"稍后", "稍后"},         // the first entry has none, even though a later one has
        {"没有这个", "没有这个"}, // not in the table
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(table_.translate(c.source), QString::fromUtf8(c.expected)) << c.source;
    }
    EXPECT_EQ(table_.translate(nullptr), QString());
}

TEST_F(TextTableTest, LanguageKeyChoosesTheChild) {
    ASSERT_EQ(table_.loadTextTable(pathBytes_.constData(), "zh-cn"), 0);
    EXPECT_EQ(table_.translate("现在"), QStringLiteral("立即"));
    EXPECT_EQ(table_.translate("确定"), QStringLiteral("确定"));
}

TEST_F(TextTableTest, FailedLoadEmptiesTheTable) {
    const QString notXml = dir_.path() + QStringLiteral("/broken.xml");
    writeFileBytes(notXml, "<translation><item text=\"确定\">");
    const QString commentOnly = dir_.path() + QStringLiteral("/comment.xml");
    writeFileBytes(commentOnly, "<!-- nothing -->");
    const QByteArray missing = (dir_.path() + QStringLiteral("/missing.xml")).toUtf8();
    const struct {
        const char *name;
        QByteArray path;
        const char *key;
    } cases[] = {
        {"null path", QByteArray(), "english"},
        {"empty path", "", "english"},
        {"null key", pathBytes_, nullptr},
        {"empty key", pathBytes_, ""},
        {"missing file", missing, "english"},
        {"not XML", notXml.toUtf8(), "english"},
        {"no root element", commentOnly.toUtf8(), "english"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(table_.loadTextTable(pathBytes_.constData(), "english"), 0);
        EXPECT_EQ(table_.loadTextTable(c.path.isNull() ? nullptr : c.path.constData(), c.key), -1);
        EXPECT_EQ(table_.translate("确定"), QStringLiteral("确定"));
    }
}

TEST_F(TextTableTest, RootWithoutEntriesLoads) {
    writeFileBytes(path_, "<translation/>");
    EXPECT_EQ(table_.loadTextTable(pathBytes_.constData(), "english"), 0);
    EXPECT_EQ(table_.translate("确定"), QStringLiteral("确定"));
}

} // namespace
