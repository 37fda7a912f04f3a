/*
 * Checks the simulator's named panel fields: setting them from text, finding them by gate name and
 * showing them again. SetField returns an empty Refusal when it accepts a value and a reason when
 * it does not, so a false result means success throughout. DescribePanel serves as the observer,
 * since its text is compared before and after a change to see what moved. Its list of name=value
 * pairs also drives the tests that each shown value can be set back and that the help names each
 * field.
 */
#include "tools/sim/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/sim/words.h"

namespace zorfr::sim {
namespace {

struct FieldCase {
    std::string field;
    std::string value;
    std::string shown;  // in DescribePanel afterwards; empty: refused, with this text in the reason
    // The default lets rows that expect success leave this out.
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
        // A refused value must leave the whole panel as it was, not just the named field.
        EXPECT_EQ(DescribePanel(panel), before);
    } else {
        ASSERT_FALSE(refusal) << *refusal;
        // The added spaces let the first and last pairs match too, and make the match cover a
        // whole pair: without the closing one, "slide=10" would also be found in "slide=100".
        EXPECT_NE((" " + DescribePanel(panel) + " ").find(" " + c.field + "=" + c.shown + " "),
                  std::string::npos);
    }
}

// Some accepted values are shown in another form than they were given: "+7" comes back as "7", and
// the page "100001" as "*----*". Letters are matched by case, so 'm' is refused where 'M' is
// taken.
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

TEST(GateNamesTest, NameTheSameFieldsInEitherCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"I1", "slide"},     {"i2", "slide_mode"},  {"I3", "state"},     {"I4", "mode"},
        {"I5", "alarm"},     {"I6", "amps"},        {"P1", "p_suction"}, {"p4", "p_filter"},
        {"T1", "t_suction"}, {"t2", "t_discharge"}, {"T3", "t_oil"},     {"T4", "t_separator"},
        {"A1", "ann1"},      {"a4", "ann4"},        {"S1", "sp1"},       {"s9", "sp9"},
    };
    for (const auto& [gate, field] : cases) {
        EXPECT_EQ(FieldName(gate), field) << gate;
    }
    // FieldName knows gate names only, so a field's own name is no match here, even though
    // SetField takes both kinds.
    for (const char* bad : {"T5", "I0", "S10", "X1", "T", "t_discharge2", "SLIDE"}) {
        EXPECT_FALSE(FieldName(bad)) << bad;
    }
    PanelState panel = DefaultPanel(1);
    EXPECT_FALSE(SetField(panel, "t2", "185"));
    EXPECT_EQ(panel.t_discharge, 185);
    // The reason repeats the name the caller used, "T2", and not the field name t_discharge it
    // stands for.
    EXPECT_EQ(SetField(panel, "T2", "1000"), "T2: 1000 is outside 0..999");
    EXPECT_EQ(SetField(panel, "I3", "1"), "I3: '1' is not one of DRO")
        << "the panel's letters, not the driver's numbers";
}

TEST(NumberFieldTest, OnlyNumbersAndSetPoints) {
    const std::optional<NumberField> sp4 = FindNumberField("S4");
    ASSERT_TRUE(sp4);
    EXPECT_EQ(sp4->name, "sp4");
    EXPECT_EQ(sp4->range.min, -999);
    EXPECT_EQ(sp4->range.max, 9999);
    PanelState panel = DefaultPanel(1);
    // NumberIn gives access to the number inside the panel, so assigning to it changes the panel
    // without the range check SetField makes. Set points count from 1 in names and from 0 in the
    // array, so sp4 is setpoints[3].
    NumberIn(panel, *sp4) = 1234;
    EXPECT_EQ(panel.setpoints[3], 1234);
    NumberIn(panel, *FindNumberField("amps")) = 77;
    EXPECT_EQ(panel.amps, 77);
    // Letter fields and annunciator pages exist but hold no number, so they are refused just like
    // an unknown name.
    for (const char* not_a_number : {"mode", "I2", "ann1", "A3", "nothing"}) {
        EXPECT_FALSE(FindNumberField(not_a_number)) << not_a_number;
    }
}

// Whatever state shows must be accepted back by set: scripts copy one into the other.
TEST(DescribePanelTest, EveryShownValueSetsBack) {
    PanelState panel = DefaultPanel(17);
    // One lit position on the third page makes sure that a page with both marks also survives the
    // round trip.
    panel.annunciators[2][4] = true;
    const std::string description = DescribePanel(panel);
    std::size_t count = 0;
    for (const std::string_view pair : SplitWords(description)) {
        const std::size_t equals = pair.find('=');
        ASSERT_NE(equals, std::string_view::npos) << pair;
        // Each value is set to what it already is, so the description must come out the same at
        // the end.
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
        // The two spaces before the name keep a short name from matching the end of a longer one:
        // "mode" must have its own entry and cannot be satisfied by "slide_mode".
        EXPECT_NE(help.find("  " + std::string(name) + " "), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace zorfr::sim
