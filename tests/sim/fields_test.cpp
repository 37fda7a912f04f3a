#include "tools/sim/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/sim/text.h"

namespace zorfr::sim {
namespace {

struct FieldCase {
    std::string field;
    std::string value;
    std::string shown;  // in DescribePanel afterwards; empty: refused, with this text in the reason
    std::string refusal = "";
};

class SetFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SetFieldTest, TakesOrRefuses) {
    const FieldCase& c = GetParam();
    PanelState panel = DefaultPanel(4);
    const std::string before = DescribePanel(panel);
    const Refusal refusal = SetField(panel, c.field, c.value);
    if (c.shown.empty()) {
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        EXPECT_EQ(DescribePanel(panel), before);
    } else {
        ASSERT_FALSE(refusal) << *refusal;
        EXPECT_NE((" " + DescribePanel(panel) + " ").find(" " + c.field + "=" + c.shown + " "),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SetFieldTest,
    ::testing::Values(FieldCase{"t_suction", "-12", "-12"}, FieldCase{"t_suction", "+7", "7"},
                      FieldCase{"slide", "100", "100"}, FieldCase{"slide", "101", "", "outside 0..100"},
                      FieldCase{"p_oil", "-1", "", "outside 0..999"},
                      FieldCase{"amps", "1000", "", "outside"}, FieldCase{"amps", "12x", "", "not a number"},
                      FieldCase{"amps", "", "", "not a number"}, FieldCase{"mode", "M", "M"},
                      FieldCase{"mode", "m", "", "not one of RMOA"},
                      FieldCase{"mode", "RM", "", "not one of"}, FieldCase{"state", "D", "D"},
                      FieldCase{"alarm", "X", "", "not one of CAN"}, FieldCase{"slide_mode", "A", "A"},
                      FieldCase{"ann2", "*-*-*-", "*-*-*-"}, FieldCase{"ann4", "100001", "*----*"},
                      FieldCase{"ann1", "**", "", "six of"}, FieldCase{"ann1", "*-*-*x", "", "six of"},
                      FieldCase{"sp3", "-5", "-5"}, FieldCase{"speed", "1", "", "unknown field 'speed'"}));

// Whatever state shows must be accepted back by set: scripts copy one into the other.
TEST(DescribePanelTest, EveryShownValueSetsBack) {
    PanelState panel = DefaultPanel(17);
    panel.annunciators[2][4] = true;
    const std::string description = DescribePanel(panel);
    std::size_t count = 0;
    for (const std::string_view pair : SplitWords(description)) {
        const std::size_t equals = pair.find('=');
        ASSERT_NE(equals, std::string_view::npos) << pair;
        EXPECT_FALSE(SetField(panel, pair.substr(0, equals), pair.substr(equals + 1))) << pair;
        ++count;
    }
    EXPECT_EQ(DescribePanel(panel), description);
    EXPECT_EQ(count, 27u);  // 14 values, 4 annunciator pages, 9 set points
}

TEST(FieldHelpTest, ListsEveryField) {
    const std::string help = FieldHelp();
    const std::string description = DescribePanel(DefaultPanel(1));
    for (const std::string_view pair : SplitWords(description)) {
        const std::string_view name = pair.substr(0, pair.find('='));
        EXPECT_NE(help.find("  " + std::string(name) + " "), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace zorfr::sim
