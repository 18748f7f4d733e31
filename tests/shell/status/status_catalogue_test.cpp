#include "shell/status_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(StatusCatalogue, NameOfCodeGivesTheFirstRowOrNull) {
    const struct {
        uint32_t code;
        const char *name; // nullptr: no row has the code
    } cases[] = {
        {0x00000000, "UI_ERROR_OK"}, // also QMC_SUCCESS and VK_SUCCESS, which come later
        {0x00000007, "UI_ERROR_OPEN_FILE_FAILED"},
        {0x00FFFFFF, "UI_ERROR_END"},
        {0x01000012, "QMC_ERROR_UNKNOW"},
        {0x0200000E, "VK_ERROR_WRONG_PASSWORD"},
        {0x0200A004, "VK_ERROR_PARAM"},
        {0x0200AFFF, "VK_ERROR_OTHER"},
        {0x02002009, nullptr}, // has a built-in lock message but no name
        {0x02000010, nullptr}, // gap in the device range
        {0x0000000E, nullptr}, // a raw lock status is not a catalogue code
        {0x02000000, nullptr}, // the lock family's success is 0, not its base
        {0x01000000, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const char *name = nameOfCode(c.code);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(StatusCatalogue, CodeOfNameGivesTheCodeOrMinusOne) {
    const struct {
        const char *name;
        int64_t code;
    } cases[] = {
        {"UI_ERROR_OK", 0},
        {"QMC_SUCCESS", 0},
        {"VK_SUCCESS", 0},
        {"VK_ERROR_PIN", 0x0200A006},
        {"QMC_ERROR_NO_MEMORY", 0x01000001},
        {"UI_ERROR_END", 0x00FFFFFF},
        {nullptr, -1},
        {"", -1},
        {"VK_ERROR_NO_SUCH_THING", -1},
        {"vk_error_pin", -1}, // names are exact
        {"VK_ERROR_PIN ", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(codeOfName(c.name), c.code);
    }
}

TEST(StatusCatalogue, HoldsTheFamiliesInOrderWithUniqueNames) {
    const StatusCatalogueRows rows = statusCatalogue();
    ASSERT_EQ(rows.count, 191u);
    EXPECT_STREQ(rows.first[0].name, "UI_ERROR_OK");
    EXPECT_STREQ(rows.first[rows.count - 1].name, "UI_ERROR_END");
    EXPECT_EQ(rows.first[rows.count - 1].code, 0x00FFFFFFu);

    // Application, host cryptography, lock, then the end marker; each family
    // starts with its own 0 and then rises strictly within its range.
    const struct {
        const char *prefix;
        uint32_t low, high;
        size_t rows;
    } families[] = {
        {"UI_ERROR_", 0x00000001, 0x00000007, 8},
        {"QMC_", 0x01000001, 0x01000012, 19},
        {"VK_", 0x02000001, 0x0200AFFF, 163},
    };
    const auto inFamily = [](const StatusCodeName &r, const char *prefix) {
        return std::strncmp(r.name, prefix, std::strlen(prefix)) == 0;
    };
    const StatusCodeName *row = rows.begin();
    for (const auto &family : families) {
        SCOPED_TRACE(family.prefix);
        const StatusCodeName *familyEnd = row + family.rows;
        ASSERT_LE(familyEnd, rows.end() - 1);
        EXPECT_TRUE(inFamily(*row, family.prefix)) << row->name;
        EXPECT_EQ(row->code, 0u) << row->name;
        uint32_t previous = 0;
        for (++row; row != familyEnd; ++row) {
            SCOPED_TRACE(row->name);
            EXPECT_TRUE(inFamily(*row, family.prefix));
            EXPECT_GT(row->code, previous);
            EXPECT_GE(row->code, family.low);
            EXPECT_LE(row->code, family.high);
            previous = row->code;
        }
    }
    EXPECT_EQ(row, rows.end() - 1);

    std::set<std::string> names;
    for (const StatusCodeName &r : rows) {
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        EXPECT_EQ(codeOfName(r.name), static_cast<int64_t>(r.code)) << r.name;
    }
}

} // namespace
