/*
 * Sends framed commands through Respond and checks the reply bytes, the effect it reports and the
 * state it leaves in the panel. Tests start from DefaultPanel and change it through SetField or by
 * writing members directly, so a reply can be traced back to known values. Respond takes the panel
 * by reference, so a start or stop changes the caller's copy. The tests share no panel, and their
 * order does not matter.
 */
#include "tools/sim/replies.h"

#include <gtest/gtest.h>

#include <string>

#include "frame_of.h"
#include "tools/sim/command_framer.h"
#include "tools/sim/fields.h"
#include "tools/sim/screens.h"

namespace zorfr::sim {
namespace {

// Passes false for the refuse argument and keeps the reply text only. Tests that care about the
// effect or a refusal call Respond themselves.
std::string ReplyTo(PanelState& panel, std::string_view command) {
    return Respond(panel, FrameOf(command), false).reply;
}

// A panel whose values are all different, so a reply built from the wrong field shows.
PanelState DistinctPanel() {
    // The panel number is 5, which is why the commands sent to this panel begin with "#05".
    PanelState panel = DefaultPanel(5);
    for (const auto& [field, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"slide", "7"},
                                                                    {"slide_mode", "A"},
                                                                    {"state", "D"},
                                                                    {"mode", "R"},
                                                                    {"alarm", "C"},
                                                                    {"p_suction", "34"},
                                                                    {"p_discharge", "201"},
                                                                    {"p_oil", "202"},
                                                                    {"p_filter", "3"},
                                                                    {"t_suction", "-12"},
                                                                    {"t_discharge", "180"},
                                                                    {"t_oil", "133"},
                                                                    {"t_separator", "144"},
                                                                    {"amps", "85"}}) {
        // SetField gives back something that tests true when it fails, so a field name or value it
        // does not accept is named here rather than surfacing later as a puzzling reply.
        EXPECT_FALSE(SetField(panel, field, value)) << field;
    }
    return panel;
}

struct ReplyCase {
    std::string command;
    std::string reply;
};

class ValueReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// One test per command, each with its own panel, so a failure names a single reply.
TEST_P(ValueReplyTest, IsByteExact) {
    PanelState panel = DistinctPanel();
    EXPECT_EQ(ReplyTo(panel, GetParam().command), GetParam().reply);
}

// The status reply joins slide, slide mode, state, mode, alarm and suction pressure without
// separators: 7, A, D, R, C and 34 give "007ADRC034". Numbers are padded with zeros to three
// digits. The signed "#05TS" reply ends in CR alone: its sign takes one byte, so "-012" and CR
// still make five bytes.
INSTANTIATE_TEST_SUITE_P(Commands, ValueReplyTest,
                         ::testing::Values(ReplyCase{"#05I", "007ADRC034\r\n"}, ReplyCase{"#05A", "085\r\n"},
                                           ReplyCase{"#05PS", "034\r\n"}, ReplyCase{"#05PD", "201\r\n"},
                                           ReplyCase{"#05PO", "202\r\n"}, ReplyCase{"#05PF", "003\r\n"},
                                           ReplyCase{"#05TS", "-012\r"}, ReplyCase{"#05TD", "180\r\n"},
                                           ReplyCase{"#05TO", "133\r\n"}, ReplyCase{"#05TP", "144\r\n"}));

TEST(SignedReplyTest, ShowsTheSignAlways) {
    PanelState panel = DefaultPanel(1);
    // Zero counts as positive and shows "+000". 999 and -999 are the widest values that fit three
    // digits beside the sign.
    for (const auto& [value, reply] : std::initializer_list<std::pair<const char*, const char*>>{
             {"12", "+012\r"}, {"0", "+000\r"}, {"-999", "-999\r"}, {"999", "+999\r"}}) {
        ASSERT_FALSE(SetField(panel, "t_suction", value));
        EXPECT_EQ(ReplyTo(panel, "#01TS"), reply) << value;
    }
}

// The driver reads a fixed count per command; every reply must have exactly that length.
TEST(ReplyLengthTest, MatchesEveryCommandShape) {
    // The status length of 12 is three slide digits, four letters, three pressure digits and CR
    // LF. The screens are 336 bytes, which is 8 rows of 40 characters with CR LF after each.
    const std::pair<std::string_view, std::size_t> lengths[] = {
        {"#01I", 12},    {"#01A", 5},     {"#01PS", 5},   {"#01PD", 5},  {"#01PO", 5},    {"#01PF", 5},
        {"#01TS", 5},    {"#01TD", 5},    {"#01TO", 5},   {"#01TP", 5},  {"#01DA1", 336}, {"#01DA2", 336},
        {"#01DA3", 336}, {"#01DA4", 336}, {"#01DS", 336}, {"#01R01", 5}, {"#01S01", 5},
    };
    // Ties the table to COMMAND_SHAPES: a shape added there without a row here fails, so a new
    // command cannot go unmeasured.
    ASSERT_EQ(std::size(lengths), COMMAND_SHAPES.size());
    for (const auto& [command, length] : lengths) {
        // A new panel for each command keeps a start or stop from affecting the next length.
        PanelState panel = DefaultPanel(1);
        EXPECT_EQ(ReplyTo(panel, command).size(), length) << command;
    }
}

TEST(DefaultPanelTest, PanelsCanBeToldApartByEveryValueCommand) {
    for (const std::string_view body : {"I", "A", "PS", "PD", "PO", "PF", "TS", "TD", "TO", "TP", "DS"}) {
        PanelState one = DefaultPanel(1);
        PanelState two = DefaultPanel(2);
        // If two panels gave equal replies, a reply from the wrong panel would go unnoticed in any
        // test that relies on the defaults.
        EXPECT_NE(ReplyTo(one, "#01" + std::string(body)), ReplyTo(two, "#02" + std::string(body))) << body;
    }
    PanelState panel = DefaultPanel(1);
    // The first seven characters are slide 90, then slide mode R, state R, mode R and alarm N, so
    // a default panel is running and open to remote commands. Other tests rely on that.
    EXPECT_EQ(ReplyTo(panel, "#01I").substr(0, 7), "090RRRN");
}

// One start or stop attempt: the panel before it, the command, and what must come of it. The
// refuse member is handed to Respond as its third argument.
struct StartStopCase {
    std::string name;
    char mode;
    char state_before;
    std::string command;
    bool refuse;
    std::string reply;
    char state_after;
    Effect effect;
};

class StartStopTest : public ::testing::TestWithParam<StartStopCase> {};

TEST_P(StartStopTest, ObeysOnlyWhatItShould) {
    const StartStopCase& c = GetParam();
    PanelState panel = DefaultPanel(5);
    panel.mode = c.mode;
    panel.state = c.state_before;
    // Reply, state and effect are checked apart, because a command could be answered correctly and
    // still change the panel wrongly.
    const Answer answer = Respond(panel, FrameOf(c.command), c.refuse);
    EXPECT_EQ(answer.reply, c.reply);
    EXPECT_EQ(panel.state, c.state_after);
    EXPECT_EQ(answer.effect, c.effect);
}

// A command is obeyed when the mode is R, the digits after the letter repeat the panel number and
// no refusal is asked for; otherwise the reply is N, the state stays and the effect is NONE. The
// reply carries the panel's own number, so "#05S06" gets "N05". The effect tells that a command
// was obeyed, not that the state changed: stopping a panel that is already off still gives
// STOPPED.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartStopTest,
    ::testing::Values(
        StartStopCase{"StartInRemote", 'R', 'O', "#05R05", false, "A05\r\n", 'R', Effect::STARTED},
        StartStopCase{"StopInRemote", 'R', 'R', "#05S05", false, "A05\r\n", 'O', Effect::STOPPED},
        StartStopCase{"StopWhenOff", 'R', 'O', "#05S05", false, "A05\r\n", 'O', Effect::STOPPED},
        StartStopCase{"StartFromDelay", 'R', 'D', "#05R05", false, "A05\r\n", 'R', Effect::STARTED},
        StartStopCase{"ManualMode", 'M', 'R', "#05S05", false, "N05\r\n", 'R', Effect::NONE},
        StartStopCase{"AutoMode", 'A', 'O', "#05R05", false, "N05\r\n", 'O', Effect::NONE},
        StartStopCase{"OffMode", 'O', 'O', "#05R05", false, "N05\r\n", 'O', Effect::NONE},
        StartStopCase{"DigitsDiffer", 'R', 'R', "#05S06", false, "N05\r\n", 'R', Effect::NONE},
        StartStopCase{"DigitsSwapped", 'R', 'O', "#05R50", false, "N05\r\n", 'O', Effect::NONE},
        StartStopCase{"Refused", 'R', 'R', "#05S05", true, "N05\r\n", 'R', Effect::NONE}),
    [](const auto& test) { return test.param.name; });

// The refuse flag applies to starts and stops; a value command sent with it gets its normal reply.
TEST(RefuseTest, LeavesOtherCommandsAlone) {
    PanelState panel = DefaultPanel(5);
    EXPECT_EQ(Respond(panel, FrameOf("#05A"), true).reply, "085\r\n");
}

}  // namespace
}  // namespace zorfr::sim
