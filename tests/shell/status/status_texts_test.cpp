/*
 * Checks StatusTexts::loadStatusTexts. It reads an XML file of error_code records, each of which
 * gets a code built from its value (or its id) joined with the ids of its enclosing elements. Each
 * record keeps its valueMaco name and its text in one chosen language, and is found afterwards
 * with errorTextByCode and errorTextByName. A lookup that finds no record, or whose record has
 * empty text, returns "Unkown". Each test writes its files into a fresh directory made in SetUp
 * and removed in TearDown.
 */
#include "shell/status_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Each test writes its status-text files into a directory of its own, so test
// processes running side by side do not meet.
class StatusTextsFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "velkor-status-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's
        // writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // dir_ stays empty when SetUp failed before assigning it, and then there is nothing to
        // remove.
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    std::string write(const std::string &name, const std::string &contents) {
        const std::filesystem::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before anything loads the path; binary mode keeps them byte for byte.
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    // Loads a document into `texts`, expecting it to load.
    void load(const std::string &xml, const char *language = "english") {
        // An ASSERT in a helper returns only from the helper, so the calling test keeps running
        // after a failed load.
        ASSERT_EQ(texts.loadStatusTexts(write("errorcode.xml", xml).c_str(), language), 0);
    }

    std::filesystem::path dir_;
    StatusTexts texts;
};

// One record carrying a known name and text, for checking that a table is loaded.
const char kOneRecord[] = R"(<errors><error_code value="1" valueMaco="KNOWN"><english>known</english>
    <zh-cn>已知</zh-cn></error_code></errors>)";

TEST_F(StatusTextsFile, ValueIsReadByTheNumberRuleAndJoinsTheParentId) {
    const struct {
        const char *value;
        uint64_t code;
    } cases[] = {
        {"0x0E", 0x0200000E},
        {"0X0e", 0x0200000E},
        {"14", 0x0200000E},
        {"0xA006", 0x0200A006},
        {"0x100000000", 0x102000000}, // hexadecimal is 64-bit
        {"0xZZ", 0x02000000},         // anything else counts as 0
        {"1e", 0x02000000},
        {"0x", 0x02000000},
        {"", 0x02000000},
        {" 14", 0x02000000},
        {"-1", 0x02000000},
        {"4294967296", 0x02000000},          // decimal is 32-bit; too big counts as 0
        {"0x10000000000000000", 0x02000000}, // more than 64 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Each case reloads the file, which replaces the previous table.
        load(std::string(R"(<errors><family id="0x02000000"><error_code value=")") + c.value +
             R"(" valueMaco="CODE"><english>text</english></error_code></family></errors>)");
        EXPECT_EQ(texts.errorTextByCode(c.code), "text");
        EXPECT_EQ(texts.errorTextByName("CODE"), "text");
    }
}

TEST_F(StatusTextsFile, NestedErrorCodeInheritsTheOuterCode) {
    load(R"(<errors id="0x02000000">
        <error_code value="0xA000" valueMaco="OUTER"><english>outer</english>
            <error_code value="0x0006" valueMaco="INNER"><english>inner</english></error_code>
        </error_code>
        <group><error_code id="0x30" valueMaco="ID_ONLY"><english>by id</english></error_code></group>
    </errors>)");
    // INNER's 0x0006 is joined with OUTER's 0xA000 and the root's 0x02000000 to give 0x0200A006.
    // ID_ONLY has no value, so its id 0x30 is used and gives 0x02000030.
    EXPECT_EQ(texts.errorTextByCode(0x0200A000), "outer");
    EXPECT_EQ(texts.errorTextByCode(0x0200A006), "inner");
    EXPECT_EQ(texts.errorTextByCode(0x02000030), "by id");
    // A nested value is never stored by itself, so 6 alone finds nothing.
    EXPECT_EQ(texts.errorTextByCode(0x00000006), "Unkown");
}

TEST_F(StatusTextsFile, FirstRecordInDocumentOrderWins) {
    // The first KEPT sits deeper inside an earlier sibling, so only a depth-first
    // walk meets it first. The first EMPTY has no text, and still wins.
    load(R"(<errors>
        <group><group><error_code value="1" valueMaco="KEPT"><english>first</english></error_code></group></group>
        <error_code value="1" valueMaco="KEPT"><english>second</english></error_code>
        <error_code value="2" valueMaco="EMPTY"><zh-cn>无</zh-cn></error_code>
        <error_code value="2" valueMaco="EMPTY"><english>later</english></error_code>
    </errors>)");
    EXPECT_EQ(texts.errorTextByName("KEPT"), "first");
    EXPECT_EQ(texts.errorTextByCode(1), "first");
    // The first EMPTY has only a zh-cn text, so an English load gives "Unkown", even though a
    // later EMPTY record carries English text.
    EXPECT_EQ(texts.errorTextByName("EMPTY"), "Unkown");
    EXPECT_EQ(texts.errorTextByCode(2), "Unkown");
}

TEST_F(StatusTextsFile, MissingOrEmptyTextGivesUnkown) {
    const std::string xml = R"(<errors>
        <error_code value="1" valueMaco="CHINESE_ONLY"><zh-cn>仅中文</zh-cn></error_code>
        <error_code value="2" valueMaco="EMPTY"><english></english><zh-cn/></error_code>
        <error_code value="3"><english>nameless</english></error_code>
    </errors>)";
    load(xml, "english");
    const struct {
        const char *name;
        std::string text;
    } english[] = {
        {"CHINESE_ONLY", "Unkown"}, {"EMPTY", "Unkown"}, {"MISSING", "Unkown"},
        {nullptr, "Unkown"},        {"", "Unkown"},
    };
    for (const auto &c : english) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(texts.errorTextByName(c.name), c.text);
    }
    EXPECT_EQ(texts.errorTextByCode(3), "nameless"); // found by code, never by the empty name

    // After the reload in zh-cn, record 2's empty <zh-cn/> also gives "Unkown".
    load(xml, "zh-cn");
    EXPECT_EQ(texts.errorTextByName("CHINESE_ONLY"), "仅中文");
    EXPECT_EQ(texts.errorTextByCode(2), "Unkown");
}

TEST_F(StatusTextsFile, FailedLoadReturnsMinusOneAndLeavesTheTableEmpty) {
    const std::string good = write("good.xml", kOneRecord);
    std::string opening, closing;
    // 10000 nested levels, for the case nested deeper than the parser accepts.
    for (int level = 0; level < 10000; ++level) {
        opening += "<a>";
        closing += "</a>";
    }
    const struct {
        const char *what;
        std::string path;
        const char *language;
    } cases[] = {
        {"not XML", write("garbage.xml", "this is not <xml"), "english"},
        {"empty file", write("empty.xml", ""), "english"},
        {"binary", write("binary.xml", std::string("\0\xff\xfe<\0>", 6)), "english"},
        {"nested deeper than the parser takes", write("deep.xml", opening + closing), "english"},
        {"over the size limit", write("huge.xml", "<errors>" + std::string(5u << 20, ' ') + "</errors>"),
         "english"},
        {"missing file", (dir_ / "absent.xml").string(), "english"},
        {"directory", dir_.string(), "english"},
        {"empty path", "", "english"},
        {"null language", good, nullptr},
        {"empty language", good, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A good table is loaded again before each case, so an empty table afterwards shows that
        // this case's failed load cleared it.
        ASSERT_EQ(texts.loadStatusTexts(good.c_str(), "english"), 0);
        ASSERT_EQ(texts.errorTextByName("KNOWN"), "known");
        EXPECT_EQ(texts.loadStatusTexts(c.path.c_str(), c.language), -1);
        EXPECT_EQ(texts.errorTextByName("KNOWN"), "Unkown");
        EXPECT_EQ(texts.errorTextByCode(1), "Unkown");
    }
    // A null path fails the same way.
    EXPECT_EQ(texts.loadStatusTexts(nullptr, "english"), -1);
}

TEST_F(StatusTextsFile, ReloadReplacesTheTableAndLanguage) {
    load(kOneRecord, "zh-cn");
    EXPECT_EQ(texts.errorTextByName("KNOWN"), "已知");
    // The second load leaves nothing from the first, neither its records nor its zh-cn language.
    load(R"(<errors><error_code value="2" valueMaco="OTHER"><english>other</english></error_code></errors>)");
    EXPECT_EQ(texts.errorTextByName("KNOWN"), "Unkown");
    EXPECT_EQ(texts.errorTextByName("OTHER"), "other");
}

TEST_F(StatusTextsFile, FileWithoutElementsLoadsEmpty) {
    // A declaration and a comment with no elements still load with 0, and every lookup then gives
    // "Unkown".
    load(R"(<?xml version="1.0"?><!-- nothing yet -->)");
    EXPECT_EQ(texts.errorTextByCode(0), "Unkown");
}

} // namespace
