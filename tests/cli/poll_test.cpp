// poll's parts on their own: the schedule of its rounds, the tally of a gate, and the outputs fed the
// same rounds (CSV log, sparkline, live table).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/fakes.h"
#include "tools/cli/output/columns.h"
#include "tools/common/console/wrapped.h"
#include "tools/cli/output/csv.h"
#include "tools/cli/output/poll_table.h"
#include "tools/cli/output/sparkline.h"
#include "tools/cli/poll/period.h"
#include "tools/cli/report/tally.h"

namespace zorfr::cli {
namespace {

using test::Reading;

struct Schedule {
    const char* what;
    int32_t period_ms;
    std::vector<int64_t> ends;  // when each round ends, the first starting at 1000
    std::vector<int64_t> starts;
    std::vector<bool> overran;
};

void PrintTo(const Schedule& schedule, std::ostream* os) {
    *os << schedule.what;
}

class Period : public testing::TestWithParam<Schedule> {};

TEST_P(Period, StartsOnTheDueTimesAndSkipsThosePassed) {
    const Schedule& c = GetParam();
    PeriodSchedule schedule(1000, c.period_ms);
    std::vector<int64_t> starts;
    std::vector<bool> overran;
    for (const int64_t end : c.ends) {
        const PeriodSchedule::Next next = schedule.After(end);
        EXPECT_EQ(next.start_ms, schedule.due_ms());
        starts.push_back(next.start_ms);
        overran.push_back(next.overran);
    }
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(overran, c.overran);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, Period,
    testing::Values(
        // A round's cost does not move the ones after it.
        Schedule{"short rounds", 500, {1200, 1510, 2499}, {1500, 2000, 2500}, {false, false, false}},
        Schedule{"a round that ends on the next due time", 500, {1500}, {1500}, {false}},
        // One slow round: the next starts on the first due time still ahead, then the schedule holds.
        Schedule{"one overrun", 500, {1501, 2100}, {2000, 2500}, {true, false}},
        Schedule{"an overrun of several periods", 500, {2700, 3100}, {3000, 3500}, {true, false}},
        Schedule{"back to back", 0, {1200, 1200, 5000}, {1200, 1200, 5000}, {false, false, false}}));

TEST(Period, SaysHowManyDueTimesItPassedOver) {
    PeriodSchedule schedule(0, 100);
    EXPECT_EQ(schedule.After(50).skipped, 0);
    EXPECT_EQ(schedule.After(450).skipped, 3);  // due 200, 300 and 400 passed; 500 is next
    EXPECT_EQ(schedule.due_ms(), 500);
}

TEST(Tally, KeepsTheLastGoodValueAndTheLatestRounds) {
    PollGate gate{Reading("05T2", RESULT_OK, 0)};
    Count(gate, Reading("05T2", RESULT_OK, 180), 0);
    Count(gate, Reading("05T2", RESULT_FAILED, std::nullopt), 500);
    Count(gate, Reading("05T2", RESULT_OK, 181, "junk before the reply"), 1000);
    EXPECT_EQ(gate.ok, 1);
    EXPECT_EQ(gate.failed, 2);  // a suspect reading is a failed one
    ASSERT_TRUE(gate.last_good);
    EXPECT_EQ(gate.last_good->value, 180);
    EXPECT_EQ(gate.last_good->elapsed_ms, 0);
    EXPECT_EQ(gate.recent, (std::vector<std::optional<int16_t>>{180, std::nullopt, std::nullopt}));
    for (int k = 0; k < 20; ++k) {
        Count(gate, Reading("05T2", RESULT_OK, static_cast<int16_t>(k)), 1500 + 500 * k);
    }
    ASSERT_EQ(gate.recent.size(), RECENT_ROUNDS);
    EXPECT_EQ(gate.recent.front(), 4);
    EXPECT_EQ(gate.recent.back(), 19);
}

// The trace's attempts beyond the first add up over the rounds; the reply time is the last one measured.
TEST(Tally, CountsTheRetriesTheTraceShowed) {
    const auto judged = [](int attempts, std::optional<double> reply_ms) {
        GateReading reading = Reading("05T2", reply_ms ? RESULT_OK : RESULT_FAILED, 180);
        reading.how = judge::Judgement{};
        reading.how->attempts.resize(static_cast<std::size_t>(attempts));
        reading.how->reply_ms = reply_ms;
        return reading;
    };
    PollGate gate{Reading("05T2", RESULT_OK, 0)};
    Count(gate, judged(2, 14.0), 0);
    Count(gate, judged(4, std::nullopt), 500);
    Count(gate, judged(1, 9.5), 1000);
    Count(gate, Reading("05T2", RESULT_OK, 180), 1500);  // not traced
    EXPECT_EQ(gate.retries, 4);
    EXPECT_EQ(gate.reply_ms, 9.5);
}

struct Spark {
    const char* gate;
    std::vector<std::optional<int16_t>> values;
    std::string line;
    std::string range;  // beside it: what its heights span
};

void PrintTo(const Spark& spark, std::ostream* os) {
    *os << spark.line;
}

class Sparklines : public testing::TestWithParam<Spark> {};

TEST_P(Sparklines, ScaleTheValuesToEightHeightsAndSayTheirRange) {
    const Spark& c = GetParam();
    const GateAddress a = Reading(c.gate, RESULT_OK, 0).gate.address;
    const GateKind& kind = KindOf(static_cast<char>(a.type), a.index);
    EXPECT_EQ(Sparkline(kind, c.values), c.line);
    EXPECT_EQ(SparkRange(kind, c.values), c.range);
}

INSTANTIATE_TEST_SUITE_P(
    Gates, Sparklines,
    testing::Values(Spark{"05T2", {150, 151, 152, 153, 154, 155, 156, 157}, "▁▂▃▄▅▆▇█", "150..157"},
                    // Two degrees fill the heights as a swing would: the range tells them apart.
                    Spark{"05T2", {150, 152, 150}, "▁█▁", "150..152"},
                    Spark{"05T2", {-20, 100, std::nullopt, 40}, "▁█·▄", "-20..100"},
                    Spark{"05P1", {34, 34, 34}, "▄▄▄", "34"},
                    // A state's heights are its words': "running" is the same height in every window.
                    Spark{"05I3", {1, 1, 2, 0}, "▄▄█▁", ""}, Spark{"05I3", {1, 1}, "▄▄", ""},
                    Spark{"05T2", {std::nullopt}, "·", ""}, Spark{"05T2", {}, "", ""}));

TEST(Columns, AlignByCharactersNotBytes) {
    const std::vector<std::string> lines =
        Columns({{"gate", "trend", "n"}, {"05T2", "▁▂▃", "1"}, {"05P1", "▁", "22"}},
                {Align::LEFT, Align::LEFT, Align::RIGHT});
    EXPECT_EQ(lines, (std::vector<std::string>{"gate  trend   n", "05T2  ▁▂▃     1", "05P1  ▁      22"}));
    EXPECT_EQ(tools::DisplayWidth("▁▂▃ ok"), 6u);
}

// --help on a console: broken at spaces, an option's description going on under itself.
TEST(Wrapped, BreaksLongLinesAtSpacesUnderTheirDescription) {
    struct Case {
        const char* text;
        std::size_t width;
        const char* want;
    };
    const Case cases[] = {
        {"short line\n", 20, "short line\n"},
        {"one two three four five\n", 10, "one two\nthree four\nfive\n"},
        {"  -c, --count N   stop after N rounds (default: until Ctrl-C)\n", 42,
         "  -c, --count N   stop after N rounds\n                  (default: until Ctrl-C)\n"},
        {"  zorfr-cli -p COM3 poll 05I1 05I3\n", 20, "  zorfr-cli -p COM3\n  poll 05I1 05I3\n"},
        {"a-word-longer-than-the-room and more", 10, "a-word-longer-than-the-room\nand more"},
        {"▁▂▃ ▄▅▆ ▇█\n", 7, "▁▂▃ ▄▅▆\n▇█\n"},
        // Lines broken at a wider width are joined and broken anew; short ones and a list stay as they are.
        {"A round starts every period, whatever the rounds cost; one that runs past\n"
         "the next one's start is counted.\nExample:\n  zorfr-cli poll 05I1\n",
         60,
         "A round starts every period, whatever the rounds cost; one\n"
         "that runs past the next one's start is counted.\nExample:\n  zorfr-cli poll 05I1\n"},
        {"  -t MS   reply timeout, 10-60000 ms (default 1000, scan 150); the driver counts\n"
         "          it in ticks of 10 ms\n  -v      all of the driver's messages\n",
         50,
         "  -t MS   reply timeout, 10-60000 ms (default\n          1000, scan 150); the driver counts it in\n"
         "          ticks of 10 ms\n  -v      all of the driver's messages\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools::Wrapped(c.text, c.width), c.want) << c.text;
    }
}

PollRound Round(int number, std::vector<GateReading> readings, int64_t elapsed_ms = 0) {
    PollRound round{number, {2026, 12, 18, 21, 16, 12, 345, 60}, {500, elapsed_ms, 0, 20, false, 0}, {}, ""};
    for (GateReading& reading : readings) {
        PollGate gate{reading};
        Count(gate, reading, elapsed_ms);
        round.gates.push_back(gate);
    }
    return round;
}

TEST(Csv, NamesTheColumnsByGateAndGivesEachItsValueAndStatus) {
    const PollRound round =
        Round(1, {Reading("05T2", RESULT_OK, 180), Reading("05P1", RESULT_FAILED, std::nullopt),
                  Reading("05I3", RESULT_OK, 1, "junk before the reply"),
                  Reading("05S1", RESULT_REJECTED, {}), Reading("05P2", RESULT_OK, std::nullopt)});
    EXPECT_EQ(
        CsvHeader(round.gates),
        "time,05T2 (deg),05T2 status,05P1 (PSIA),05P1 status,05I3,05I3 status,05S1,05S1 status,05P2 (PSI),"
        "05P2 status\r\n");
    // A reply the driver took without a value in it is as suspect as one judged not well-formed.
    EXPECT_EQ(CsvRow(round), "2026-12-18T21:16:12.345+01:00,180,ok,,failed,1,suspect,,rejected,,suspect\r\n");
}

// The rounds a gate went through, counted into its tally as poll does.
PollGate Through(const std::vector<GateReading>& readings, int64_t period_ms) {
    PollGate gate{readings.front()};
    for (std::size_t k = 0; k < readings.size(); ++k) {
        Count(gate, readings[k], static_cast<int64_t>(k) * period_ms);
    }
    return gate;
}

TEST(Table, ColumnsStayAlignedAndAFailedReadKeepsItsLastValueAsStale) {
    PollRound round = Round(3, {}, 1000);
    round.gates = {Through({Reading("05A1", RESULT_OK, 0x3F), Reading("05A1", RESULT_OK, 0x3E)}, 500),
                   Through({Reading("05T2", RESULT_OK, 180), Reading("05T2", RESULT_OK, 184),
                            Reading("05T2", RESULT_FAILED, std::nullopt)},
                           500),
                   Through({Reading("05I3", RESULT_OK, 1)}, 500)};
    round.last_message = "DIVAV: Read Failed. GAS = 05T2 rc = 2";
    round.timing.overruns = 1;
    round.gates[1].retries = 3;  // as the trace counted them (see Tally)
    round.gates[1].reply_ms = 12.4;
    EXPECT_EQ(
        PollTable(round, {"COM3", {9600, 8, 0, 2}, 1000}, {120, 30}),
        "poll COM3 9600 8E1, every 500 ms, round 3 at 21:16:12, 1 overran (Ctrl-C stops)\n"
        "gate  name                   value  meaning            trend         status                ok  "
        "failed  retries  reply\n"
        "05A1  annunciator page 1        62  active 1 (of 1-6)                ok                     2  "
        "     0        0      -\n"
        "05T2  discharge temperature  (184)  deg                ▁█· 180..184  failed (stale 0.5 s)   2  "
        "     1        3  12 ms\n"
        "05I3  compressor state           1  running            ▄             ok                     1  "
        "     0        0      -\n"
        "driver: DIVAV: Read Failed. GAS = 05T2 rc = 2\n"
        "(value): the last good one, kept while reads fail; its age under status\n");
}

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Table, ManyGatesKeepTheHeadingOnScreen) {
    PollRound round = Round(7, {});
    for (int panel = 1; panel <= 40; ++panel) {
        const std::string address = (panel < 10 ? "0" : "") + std::to_string(panel) + "T2";
        round.gates.push_back(Through({Reading(address, panel == 40 ? RESULT_FAILED : RESULT_OK, 180)}, 500));
    }
    // Side by side in short cells when a row each does not fit.
    const std::string wide = PollTable(round, {"COM3", {9600, 8, 0, 2}, 1000}, {132, 25});
    EXPECT_LE(LineCount(wide), 24u) << wide;
    EXPECT_EQ(wide.rfind("poll COM3", 0), 0u);
    EXPECT_NE(wide.find("01T2  180  deg  ▄ 180  "), std::string::npos) << wide;
    EXPECT_NE(wide.find("40T2    -       ·      failed"), std::string::npos) << wide;
    // And what still does not fit is counted, its failures named, in the words the width has room for
    // (a line kept for what a round under way is doing).
    const std::string narrow = PollTable(round, {"COM3", {9600, 8, 0, 2}, 1000}, {40, 12});
    EXPECT_EQ(LineCount(narrow), 10u) << narrow;
    EXPECT_EQ(narrow.rfind("poll COM3", 0), 0u);
    EXPECT_NE(narrow.find("\n... 32 more gates (1 failing: 40T2)\n"), std::string::npos) << narrow;
    const std::string roomy = PollTable(round, {"COM3", {9600, 8, 0, 2}, 1000}, {100, 12});
    EXPECT_NE(roomy.find("\n... 16 more gates than the window holds (1 failing: 40T2): enlarge it, or see "
                         "--csv\n"),
              std::string::npos)
        << roomy;
    // More failing than the line can name: as many as fit, the rest counted.
    for (PollGate& gate : round.gates) {
        gate.last.value.result = RESULT_FAILED;
    }
    const std::string failing = PollTable(round, {"COM3", {9600, 8, 0, 2}, 1000}, {40, 12});
    EXPECT_NE(failing.find("\n+33 (33 failing: 08T2 09T2 10T2 +30)\n"), std::string::npos) << failing;
}

// A line as wide as the window wraps, and a table as tall as it scrolls: the heading would be gone. In a
// small console every line keeps off the last column and the whole table, cursor line too, fits.
TEST(Table, FitsASmallConsoleWhateverItHolds) {
    struct Case {
        const char* what;
        std::size_t gates;
        std::string port;
        int32_t period_ms;
        int overruns;
        std::string message;
    };
    const std::string long_message =
        "DIVAV: Read Failed. GAS = 05T2 rc = 2, and a message longer than any console is wide, as a driver "
        "may "
        "log";
    const Case cases[] = {
        {"a row each, a long heading", 3, "\\\\.\\COM123", 0, 12, long_message},
        {"a row each", 3, "COM3", 500, 0, ""},
        {"as many rows as fit", 8, "COM3", 500, 1, "DIVAV: Read Failed. GAS = 05T2 rc = 2"},
        {"side by side and counted", 60, "\\\\.\\COM12", 250, 3, long_message},
    };
    for (const Case& c : cases) {
        PollRound round = Round(1234, {});
        round.timing.period_ms = c.period_ms;
        round.timing.overruns = c.overruns;
        round.last_message = c.message;
        for (std::size_t g = 0; g < c.gates; ++g) {
            const std::string address = (g + 1 < 10 ? "0" : "") + std::to_string(g + 1) + "T2";
            // Every third read fails after good ones, so the stale legend and a status of its age show too.
            const int32_t last = g % 3 == 0 ? RESULT_FAILED : RESULT_OK;
            round.gates.push_back(Through({Reading(address, RESULT_OK, static_cast<int16_t>(150 + g)),
                                           Reading(address, RESULT_OK, static_cast<int16_t>(-20 - g)),
                                           Reading(address, last, 180, std::nullopt)},
                                          500));
        }
        round.gates.front().last.suspect = "junk before the reply (7 bytes) and more words than a cell holds";
        const std::string table = PollTable(round, {c.port, {9600, 8, 0, 2}, 1000}, {80, 12});
        EXPECT_LE(LineCount(table), 11u) << c.what << "\n" << table;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(tools::DisplayWidth(line), 79u) << c.what << ": " << line;
        }
        EXPECT_EQ(table.rfind("poll " + c.port, 0), 0u) << c.what << "\n" << table;
        // The round and its overruns outlast the rest of the heading.
        const std::string heading = table.substr(0, table.find('\n'));
        EXPECT_NE(heading.find("round 1234"), std::string::npos) << heading;
        EXPECT_EQ(heading.find("overran") != std::string::npos, c.overruns > 0) << heading;
    }
}

TEST(Table, AgesReadAsPeopleSayThem) {
    EXPECT_EQ(AgeText(400), "0.4 s");
    EXPECT_EQ(AgeText(12400), "12 s");
    EXPECT_EQ(AgeText(300000), "5 min");
    EXPECT_EQ(AgeText(3 * 3600000 + 1), "3 h");
}

}  // namespace
}  // namespace zorfr::cli
