/*
 * Tables of input and expected result for the simulator's text parsing: whole numbers, splitting,
 * and line formats such as 8E1. The format tests also read the settings back as text, to show what
 * SetFormat stored or left alone.
 */
#include "tools/sim/words.h"

#include <gtest/gtest.h>

#include "tools/sim/line_settings.h"

namespace zorfr::sim {
namespace {

TEST(ParseIntTest, TakesOnlyWholeNumbers) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"12", 12},
        {"-12", -12},
        {"+12", 12},
        {"-0", 0},
        {"007", 7},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(ParseInt(text), value) << "'" << text << "'";
    }
}

TEST(SplitTest, KeepsEmptyPartsButNotEmptyWords) {
    EXPECT_EQ(Split("5:late::800", ':'), (std::vector<std::string_view>{"5", "late", "", "800"}));
    EXPECT_EQ(SplitWords("  set\t5  mode R "), (std::vector<std::string_view>{"set", "5", "mode", "R"}));
}

// A character is one start bit, the data bits, a parity bit unless the letter is N, and the stop
// bits: 8O2 gives 1 + 8 + 1 + 2 = 12.
TEST(LineFormatTest, CountsBitsPerCharacter) {
    const std::pair<const char*, int> cases[] = {{"8N1", 10}, {"8E1", 11}, {"8O2", 12}, {"7E2", 11},
                                                 {"5N1", 7},  {"8M1", 11}, {"8S1", 11}};
    for (const auto& [format, bits] : cases) {
        LineSettings line;
        ASSERT_FALSE(SetFormat(line, format)) << format;
        EXPECT_EQ(BitsPerChar(line), bits) << format;
        EXPECT_EQ(FormatName(line), format);
    }
}

TEST(LineFormatTest, RefusesWhatALineCannotBe) {
    for (const char* format : {"9N1", "4N1", "8X1", "8N3", "8N0", "8n1", "8N", "8N1x", ""}) {
        LineSettings line;
        // A true result is a refusal, and it must leave the settings at their 8E1 default, with no
        // half-applied format.
        EXPECT_TRUE(SetFormat(line, format)) << format;
        EXPECT_EQ(FormatName(line), "8E1") << "changed by " << format;
    }
}

}  // namespace
}  // namespace zorfr::sim
