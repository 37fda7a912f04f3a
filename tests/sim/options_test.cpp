/*
 * Pins down how command-line arguments, panel lists and values-file text become a Config, and
 * which message comes back when they can't. Parsing works on text and returns a Result, so the
 * tests check that it holds a value before they read fields, and read error() only on the refused
 * ones. Good command lines go through the small Parse helper, while the refused ones sit in a
 * table of BadCase rows that runs one test per row. The later tests call the panel list, values
 * text and help functions directly. Several expectations compare message or help wording, so
 * rewording those texts means editing this file too.
 */
#include "tools/sim/options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;

// Takes the vector by value so that a test can write its arguments as a braced list. The vector is
// gone once the call returns, but the string literals its views point to live as long as the
// program.
Result<Config> Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

// A port alone is enough: panel 1 at 9600 baud 8E1, answering without pacing or delay. Changing a
// default in Config has to be matched here.
TEST(OptionsTest, DefaultsWithOnlyAPort) {
    const Result<Config> config = Parse({"--port", "/dev/pts/7"});
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->port, "/dev/pts/7");
    EXPECT_EQ(config->panels, std::vector<int>{1});
    EXPECT_EQ(config->line.baud, 9600);
    EXPECT_EQ(FormatName(config->line), "8E1");
    EXPECT_FALSE(config->pace);
    EXPECT_FALSE(config->trace);
    EXPECT_EQ(config->response_delay, 0ms);
    EXPECT_TRUE(config->control.empty());
    EXPECT_FALSE(config->random_rate);
    EXPECT_FALSE(config->pty);
    EXPECT_FALSE(config->wine_com);
}

// With --pty the port stays empty, so the two ways of naming a line remain distinguishable. The
// last check shows that --wine-com is optional beside --pty; the reverse, --wine-com without
// --pty, is among the refused cases below.
TEST(OptionsTest, APtyOfItsOwnInsteadOfAPort) {
    const Result<Config> config = Parse({"--pty", "--wine-com=5", "--panels", "5"});
    ASSERT_TRUE(config) << config.error();
    EXPECT_TRUE(config->pty);
    EXPECT_EQ(config->wine_com, 5);
    EXPECT_TRUE(config->port.empty());
    EXPECT_TRUE(Parse({"--pty"}));
}

// Mixes "--name value" with "--name=value", and spreads the repeated options out on purpose.
// --values, --set and --fault collect their values in command-line order even with other options
// in between: b.txt comes long after a.txt yet lands second, and the --set at the very end becomes
// assignments[2].
TEST(OptionsTest, TakesEveryOption) {
    const Result<Config> config = Parse({"--port=COM12",
                                         "--panels",
                                         "1-3,7",
                                         "--values",
                                         "a.txt",
                                         "--set",
                                         "5:t_suction=-12",
                                         "--set=7:mode=M",
                                         "--control",
                                         "-",
                                         "--trace",
                                         "--baud",
                                         "19200",
                                         "--format",
                                         "7O2",
                                         "--pace",
                                         "--response-delay",
                                         "40",
                                         "--response-delay",
                                         "7:150",
                                         "--fault",
                                         "5:late:2:800",
                                         "--fault",
                                         "7:silent:always",
                                         "--random-faults",
                                         "0.25",
                                         "--random-late",
                                         "200-3000",
                                         "--seed",
                                         "42",
                                         "--pid-file",
                                         "/tmp/sim.pid",
                                         "--values",
                                         "b.txt",
                                         "--alarm",
                                         "5:T2>170:ann1.3",
                                         "--set",
                                         "5:T2=ramp:150:180:60s"});
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->port, "COM12");
    EXPECT_EQ(config->panels, (std::vector<int>{1, 2, 3, 7}));
    EXPECT_EQ(config->value_files, (std::vector<std::string>{"a.txt", "b.txt"}));
    ASSERT_EQ(config->assignments.size(), 3u);
    // "5:t_suction=-12" splits into panel 5, field t_suction and value "-12". The value is still
    // text at this stage, which is why "M" and "ramp:150:180:60s" fit the same member.
    EXPECT_EQ(config->assignments[0].panel, 5);
    EXPECT_EQ(config->assignments[0].field, "t_suction");
    EXPECT_EQ(config->assignments[0].value, "-12");
    EXPECT_EQ(config->assignments[1].value, "M");
    // A lone "-" after --control is taken as its value, not as the start of another option.
    EXPECT_EQ(config->control, "-");
    EXPECT_TRUE(config->trace);
    EXPECT_EQ(config->line.baud, 19200);
    EXPECT_EQ(FormatName(config->line), "7O2");
    EXPECT_TRUE(config->pace);
    // --response-delay is given twice, but the second does not replace the first: a bare "40" sets
    // the common delay, while "7:150" adds an entry for panel 7 to panel_delay.
    EXPECT_EQ(config->response_delay, 40ms);
    EXPECT_EQ(config->panel_delay, (std::map<int, std::chrono::milliseconds>{{7, 150ms}}));
    ASSERT_EQ(config->faults.size(), 2u);
    // "5:late:2:800" reads as panel, kind, count and argument. The word "always" in the place of
    // the count gives ALWAYS.
    EXPECT_EQ(config->faults[0].panel, 5);
    EXPECT_EQ(config->faults[0].fault.kind, FaultKind::LATE);
    EXPECT_EQ(config->faults[0].fault.count, 2);
    EXPECT_EQ(config->faults[0].fault.arg, 800);
    EXPECT_EQ(config->faults[1].fault.count, ALWAYS);
    // 0.25 has an exact binary form, so comparing with EXPECT_EQ is sound here; a rate such as 0.1
    // would be a poorer choice.
    EXPECT_EQ(config->random_rate, 0.25);
    ASSERT_TRUE(config->random_late);
    EXPECT_EQ(config->random_late->low, 200);
    EXPECT_EQ(config->random_late->high, 3000);
    EXPECT_EQ(config->seed, 42u);
    EXPECT_EQ(config->pid_file, "/tmp/sim.pid");
    ASSERT_EQ(config->alarms.size(), 1u);
    EXPECT_EQ(config->alarms[0].limit, 170);
    EXPECT_EQ(config->assignments[2].field, "T2");
    // The value keeps its own colons. Only the colon after the panel and the first '=' separate
    // parts, so everything after "5:T2=" arrives whole.
    EXPECT_EQ(config->assignments[2].value, "ramp:150:180:60s");
}

// Unlike the options that collect values, --port and --baud hold one value, and the last one given
// wins whichever way it is written.
TEST(OptionsTest, AGivenAgainOptionTakesTheLastValue) {
    const Result<Config> config = Parse({"--port", "a", "--port", "b", "--baud", "1200", "--baud=2400"});
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->port, "b");
    EXPECT_EQ(config->line.baud, 2400);
}

// Parsing succeeds here although no port or pty is given, which is otherwise an error. Code that
// uses a Config therefore has to look at help before it relies on a port.
TEST(OptionsTest, HelpNeedsNoPort) {
    for (const char* help : {"--help", "-h"}) {
        const Result<Config> config = Parse({help});
        ASSERT_TRUE(config) << help;
        EXPECT_TRUE(config->help);
    }
}

// reason is looked for anywhere inside the error, so a row may quote just the telling part. It
// must not be empty: an empty string is found in every message, and the row would then check only
// that parsing fails.
struct BadCase {
    std::vector<std::string_view> args;
    std::string reason;
};

class BadOptionsTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptionsTest, AreRefusedWithAReason) {
    std::vector<std::string_view> args = GetParam().args;
    const Result<Config> config = ParseOptions(args);
    // Stops the test if parsing succeeded, since there would be no error to read below.
    ASSERT_FALSE(config);
    EXPECT_NE(config.error().find(GetParam().reason), std::string::npos) << config.error();
}

// The rows cover unknown or incomplete options, values out of range and options that conflict or
// need each other. Some edges are easy to miss. "5-3" is refused, not turned round to 3-5. "1,,2"
// fails on the empty item between the commas. "5=a:b" does contain a colon, but it comes after the
// '=', so no panel is split off. A fault count of 0 is refused, and silent takes no argument. A
// new row should quote enough of the message to tell its refusal from another.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOptionsTest,
    ::testing::Values(BadCase{{}, "--port or --pty is required (see --help)"},
                      BadCase{{"--panels", "1"}, "--port or --pty is required"},
                      BadCase{{"--port"}, "--port: 1 required PORT missing (see --help)"},
                      BadCase{{"-p", "x"}, "unknown option '-p' (see --help)"},
                      BadCase{{"--port", "x", "--bogus", "--worse"}, "unknown option '--bogus'"},
                      BadCase{{"--port", "x", "stray"}, "unexpected argument 'stray'"},
                      BadCase{{"--port", "x", "--trace=maybe"}, "--trace"},
                      BadCase{{"--port", "x", "--pty"}, "--port and --pty exclude each other"},
                      BadCase{{"--port", "x", "--wine-com", "5"}, "--wine-com needs --pty"},
                      BadCase{{"--pty", "--wine-com", "0"}, "--wine-com: bad COM number '0' (1-256)"},
                      BadCase{{"--pty", "--wine-com", "COM5"}, "--wine-com: bad COM number 'COM5'"},
                      BadCase{{"--port", "x", "--alarm", "5:T2>hot:ann1.3"},
                              "--alarm: bad alarm '5:T2>hot:ann1.3'"},
                      BadCase{{"--port", "x", "--baud", "fast"}, "--baud: bad speed"},
                      BadCase{{"--port", "x", "--baud", "0"}, "--baud: bad speed"},
                      BadCase{{"--port", "x", "--format", "8X1"}, "--format: bad format '8X1'"},
                      BadCase{{"--port", "x", "--panels", "0"}, "bad panel '0'"},
                      BadCase{{"--port", "x", "--panels", "100"}, "bad panel '100'"},
                      // Panel numbers as zorfr-cli reads them: one or two digits, no sign.
                      BadCase{{"--port", "x", "--panels", "+5"}, "bad panel '+5' (01-99)"},
                      BadCase{{"--port", "x", "--set", "005:T2=1"}, "bad panel '005' (01-99)"},
                      BadCase{{"--port", "x", "--panels", "5-3"}, "bad panel range '5-3'"},
                      BadCase{{"--port", "x", "--panels", "1,,2"}, "bad panel ''"},
                      BadCase{{"--port", "x", "--panels", ""}, "bad panel"},
                      BadCase{{"--port", "x", "--set", "5t_suction=1"}, "want P:FIELD=VALUE"},
                      BadCase{{"--port", "x", "--set", "5=a:b"}, "want P:FIELD=VALUE"},
                      BadCase{{"--port", "x", "--set", "0:mode=R"}, "bad panel '0'"},
                      BadCase{{"--port", "x", "--fault", "5"}, "want P:KIND"},
                      BadCase{{"--port", "x", "--fault", "5:boom"}, "unknown fault 'boom'"},
                      BadCase{{"--port", "x", "--fault", "5:late:0"}, "bad fault count '0'"},
                      BadCase{{"--port", "x", "--fault", "5:late:1:-5"}, "bad fault argument"},
                      BadCase{{"--port", "x", "--fault", "5:silent:1:5"}, "takes no argument"},
                      BadCase{{"--port", "x", "--fault", "5:late:1:2:3"}, "want P:KIND"},
                      BadCase{{"--port", "x", "--random-faults", "1.5"}, "bad rate"},
                      BadCase{{"--port", "x", "--random-faults", "x"}, "bad rate"},
                      BadCase{{"--port", "x", "--fault", "5:silent+late"},
                              "--fault: faults silent and late cannot apply to the same command"},
                      BadCase{{"--port", "x", "--random-late", "100-3000"},
                              "--random-late needs --random-faults (see --help)"},
                      BadCase{{"--port", "x", "--random-faults", "0.1", "--random-late", "3000-100"},
                              "--random-late: bad late range '3000-100' (MS or MIN-MAX, in ms)"},
                      BadCase{{"--port", "x", "--seed", "-1"}, "--seed: bad number"},
                      BadCase{{"--port", "x", "--response-delay", "-1"}, "--response-delay: bad number"},
                      BadCase{{"--port", "x", "--response-delay", "0:150"}, "--response-delay: "}));

// The result is ascending and free of duplicates: in "7,1-3,2" the 2 already lies within 1-3 and
// appears once. A range may start and end on the same panel, so "4-4" is just 4.
TEST(PanelListTest, SortsAndMerges) {
    const std::pair<const char*, std::vector<int>> cases[] = {{"1,5,12", {1, 5, 12}},
                                                              {"1-3,7", {1, 2, 3, 7}},
                                                              {"7,1-3,2", {1, 2, 3, 7}},
                                                              {"99", {99}},
                                                              {"4-4", {4}}};
    for (const auto& [text, panels] : cases) {
        const Result<std::vector<int>> parsed = ParsePanelList(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, panels) << text;
    }
    // Both ends of a range count, so the widest one allowed yields 99 panels.
    EXPECT_EQ(ParsePanelList("1-99")->size(), 99u);
}

// Only runs of three or more become a range: 5, 6, 7 is written "5-7", while the neighbours 1 and
// 2 stay "1,2".
TEST(PanelListTest, FormatsAsRanges) {
    EXPECT_EQ(FormatPanelList({1, 2, 3, 7}), "1-3,7");
    EXPECT_EQ(FormatPanelList({1, 2, 5, 6, 7, 9}), "1,2,5-7,9");
    EXPECT_EQ(FormatPanelList({5}), "5");
}

// One text holds the awkward cases: a comment line, a CRLF ending, an empty line, a line of
// blanks, a trailing comment, and a line with leading spaces and a tab. The "\r" must not end up
// in the value "-12".
TEST(ValuesTextTest, ReadsLinesAndSkipsComments) {
    const Result<std::vector<Assignment>> values = ParseValuesText(
        "# panel 5 is cold\n5 t_suction -12\r\n\n   \n7 mode M   # manual\n  12\tann1 *----*\n");
    ASSERT_TRUE(values) << values.error();
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[0].panel, 5);
    EXPECT_EQ((*values)[0].field, "t_suction");
    EXPECT_EQ((*values)[0].value, "-12");
    EXPECT_EQ((*values)[0].line, 2);
    EXPECT_EQ((*values)[1].value, "M");
    EXPECT_EQ((*values)[2].panel, 12);
    EXPECT_EQ((*values)[2].value, "*----*");
    EXPECT_EQ((*values)[2].line, 6);
}

// A single bad line fails the whole text, even after a good one. The messages are compared in full
// here, unlike the partial matches of the refused options.
TEST(ValuesTextTest, NamesTheBadLine) {
    EXPECT_EQ(ParseValuesText("5 mode R\n5 mode\n").error(), "line 2: want: PANEL FIELD VALUE");
    EXPECT_EQ(ParseValuesText("\n\n0 mode R\n").error(), "line 3: bad panel '0' (01-99)");
}

// The option list is kept by hand, so a new option is checked only once it is added here.
TEST(HelpTest, DocumentsEveryOption) {
    const std::string help = HelpText();
    for (const char* option :
         {"-h,--help", "--port", "--pty", "--wine-com", "--panels", "--values", "--set", "--alarm",
          "--control", "--trace", "--baud", "--format", "--pace", "--response-delay", "--fault",
          "--random-faults", "--random-late", "--seed", "--pid-file"}) {
        // The two spaces before and one after tie the match to an option's own entry. Without them
        // "--fault" would already be found inside "--random-faults", and a missing entry would go
        // unnoticed.
        EXPECT_NE(help.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    // These are searched for without added spacing, so a short word such as "late" may match
    // anywhere in the help. The entry that starts with "  late" is stricter: its column spacing
    // and line end must match exactly. It does not list silent, in keeping with the refused case
    // "5:silent+late".
    for (const char* word : {"silent",
                             "short",
                             "pieces",
                             "late",
                             "garbage",
                             "refuse",
                             "echo",
                             "babble",
                             "wrong-settings",
                             "slow",
                             "ping",
                             "stats",
                             "t_suction",
                             "ramp:FROM:TO:PERIOD",
                             "sine:MID:AMPLITUDE:PERIOD",
                             "walk:MIN:MAX:STEP[:SEED]",
                             "500ms",
                             "5:T2>170:ann1.3",
                             "usage: zorfr-sim --port PORT | --pty",
                             "5:late+garbage:2:1500+9",
                             "  late            short pieces garbage refuse echo wrong-settings\n",
                             "collision: 03's late reply and 06's reply"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

}  // namespace
}  // namespace zorfr::sim
