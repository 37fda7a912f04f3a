/*
 * Turns rule texts into alarm rules and applies them to a simulated panel. A text names a panel, a
 * field with > or < and a limit, and an annunciator position; parsing yields either a rule or an
 * error message. ApplyAlarms then compares the panel's readings with the rules, lights the
 * positions of those that trip and raises the panel's alarm letter. The Rule helper joins the two
 * halves by parsing texts that are expected to be valid.
 */
#include "tools/sim/alarms.h"

#include <gtest/gtest.h>

#include <string>

namespace zorfr::sim {
namespace {

AlarmRule Rule(std::string_view text) {
    const Result<AlarmRule> rule = ParseAlarmRule(text);
    EXPECT_TRUE(rule) << text << ": " << rule.error();
    return *rule;
}

TEST(ParseAlarmRuleTest, TakesEitherNameAndBothDirections) {
    // Positions count from 1 in the text and from 0 in the rule, so ann1.3 becomes page 0,
    // position 2. T2 is the short name of t_discharge, and both spellings find the same field.
    const AlarmRule above = Rule("5:T2>170:ann1.3");
    EXPECT_EQ(above.panel, 5);
    EXPECT_EQ(above.field.name, "t_discharge");
    EXPECT_EQ(above.comparison, '>');
    EXPECT_EQ(above.limit, 170);
    EXPECT_EQ(above.page, 0);
    EXPECT_EQ(above.position, 2);
    const AlarmRule below = Rule("12:t_suction<-30:A4.6");
    EXPECT_EQ(below.field.name, "t_suction");
    EXPECT_EQ(below.comparison, '<');
    EXPECT_EQ(below.limit, -30);
    EXPECT_EQ(below.page, 3);
    EXPECT_EQ(below.position, 5);
}

// Each text breaks one part. Page 5 and position 7 lie just past A4.6, the highest accepted above.
// A field such as mode exists but holds no number, so its message differs from that for the
// unknown T9.
TEST(ParseAlarmRuleTest, NamesWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"5:T2>170", "three parts"},
        {"0:T2>170:ann1.3", "bad panel '0'"},
        {"5:T2=170:ann1.3", "no > or <"},
        {"5:mode>1:ann1.3", "'mode' is not a field that holds a number"},
        {"5:T9>1:ann1.3", "'T9' is not a field"},
        {"5:T2>hot:ann1.3", "the limit is not a whole number"},
        {"5:T2>170:ann5.1", "'ann5.1' is not an annunciator position"},
        {"5:T2>170:ann1.7", "is not an annunciator position"},
        {"5:T2>170:ann1", "is not an annunciator position"},
        {"5:T2>170:sp1.1", "is not an annunciator position"},
    };
    for (const auto& [text, error] : cases) {
        const Result<AlarmRule> rule = ParseAlarmRule(text);
        ASSERT_FALSE(rule) << text;
        EXPECT_NE(rule.error().find(error), std::string::npos) << rule.error();
        EXPECT_NE(rule.error().find("e.g. 5:T2>170:ann1.3"), std::string::npos) << rule.error();
    }
}

TEST(ApplyAlarmsTest, ATrippedRuleShowsOnItsPositionAndTheAlarmState) {
    const std::vector<AlarmRule> rules = {Rule("5:T2>170:ann1.3"), Rule("5:P1<20:ann2.1")};
    struct Case {
        int t_discharge;
        int p_suction;
        char alarm_set;
        char alarm_shown;
        bool page1_pos3;
        bool page2_pos1;
    };
    // At 171 and 19 both rules trip. With the cutout letter C set, 171 still lights its position
    // but the letter stays C.
    const Case cases[] = {
        {170, 20, 'N', 'N', false, false},  // at the limits: not beyond them
        {171, 20, 'N', 'A', true, false},  {171, 19, 'N', 'A', true, true},
        {100, 19, 'N', 'A', false, true},  {171, 30, 'C', 'C', true, false},  // a cutout outranks an alarm
        {100, 30, 'A', 'A', false, false},                                    // an alarm set by hand stays
    };
    for (const Case& c : cases) {
        // A new panel each time, so no lit position carries over from the case before.
        PanelState panel = DefaultPanel(5);
        panel.t_discharge = c.t_discharge;
        panel.p_suction = c.p_suction;
        panel.alarm = c.alarm_set;
        ApplyAlarms(rules, panel);
        EXPECT_EQ(panel.alarm, c.alarm_shown) << c.t_discharge << " " << c.p_suction;
        EXPECT_EQ(panel.annunciators[0][2], c.page1_pos3) << c.t_discharge;
        EXPECT_EQ(panel.annunciators[1][0], c.page2_pos1) << c.p_suction;
    }
}

}  // namespace
}  // namespace zorfr::sim
