// The commands against a driver kept in memory: what they send, what they show, the status they give.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/cli/fakes.h"
#include "tests/cli/xml_reader.h"
#include "tools/cli/command_line/parse.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/commands/table.h"

namespace zorfr::cli {
namespace {

class Commands : public testing::Test {
  protected:
    void SetUp() override {
        driver_.panels[2] = {};
        driver_.panels[5] = {};
    }

    // Runs the command line with the fake driver; the options must parse.
    int Run(const std::string& line) {
        words_.clear();
        std::istringstream in(line);
        for (std::string word; in >> word;) {
            words_.push_back(word);
        }
        const ParsedArguments parsed = ParseCommandLine({words_.begin(), words_.end()}, CommandTable());
        EXPECT_FALSE(parsed.error) << *parsed.error;
        options_ = parsed.options;
        log_.set_shown(options_.output.verbose ? Shown::ALL : Shown::FAILURES);
        Session session(test::FakeEntry);
        Context context{options_, session, terminal_, log_, "C:\\cli\\zorfr.dll", watch_, {}};
        return RunCommand(context);
    }

    // Counts over all the runs of the test so far, not just the last one.
    int Count(int32_t function) const {
        return static_cast<int>(std::count(driver_.calls.begin(), driver_.calls.end(), function));
    }

    // The fake driver lives outside the fixture, since FakeEntry reaches it without a pointer. The
    // test framework builds a new fixture for each test, so each one starts from a reset driver.
    test::FakeDriver& driver_ = test::Reset();
    test::FakeTerminal terminal_;
    DriverLog log_;
    LineWatch watch_;  // sees nothing: the fake driver has no line
    std::vector<std::string> words_;
    Options options_;
};

// Panel 02 would answer, so it is the missing confirmation alone that stops the command, and it
// does so before the port is opened.
TEST_F(Commands, StartWithoutAConsoleOrYesSendsNothing) {
    EXPECT_EQ(Run("-p COM1 start 2"), EXIT_USAGE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_TRUE(driver_.writes.empty());
    EXPECT_EQ(
        terminal_.err,
        "zorfr-cli: start sends a command to a compressor: confirm it with --yes (standard input is not a "
        "console to ask at)\n");
}

// Three runs with the answers no, none and yes. The writes add up over the runs, so the single {5,
// 0} at the end also shows that the first two sent nothing.
TEST_F(Commands, AtAConsoleOnlyAYesSends) {
    terminal_.input_console = true;
    terminal_.answers = {"n"};
    EXPECT_EQ(Run("-p COM1 stop 5"), EXIT_REJECTED);
    EXPECT_TRUE(driver_.writes.empty());
    EXPECT_EQ(terminal_.prompts.at(0), "Send STOP to the compressor at panel 05 on COM1? [y/N] ");
    EXPECT_EQ(terminal_.err, "zorfr-cli: stop not sent\n");

    terminal_.answers = {};  // end of input is no answer either
    EXPECT_EQ(Run("-p COM1 stop 5"), EXIT_REJECTED);
    EXPECT_TRUE(driver_.writes.empty());

    terminal_.answers = {"y"};
    EXPECT_EQ(Run("-p COM1 stop 5"), EXIT_DONE);
    EXPECT_EQ(driver_.writes, (std::vector<std::pair<int, uint16_t>>{{5, 0}}));
}

TEST_F(Commands, StartWithYesWritesOneAndReportsTheRefusal) {
    // The panel still gets the write, as the record below shows, but refuses it: that is a
    // rejection, not a failure.
    driver_.panels[5].remote = false;
    EXPECT_EQ(Run("-p COM1 start 5 --yes"), EXIT_REJECTED);
    EXPECT_EQ(driver_.writes, (std::vector<std::pair<int, uint16_t>>{{5, 1}}));
    EXPECT_EQ(terminal_.out, "panel 05: start refused by the panel (it obeys only in remote mode)\n");
    // The port is closed after a refusal too. This must be checked before the next run adds calls
    // of its own.
    EXPECT_EQ(driver_.calls.back(), FN_SHUTDOWN);
    EXPECT_EQ(Run("-p COM1 start 7 --yes"), EXIT_FAILED);  // nobody at 07
}

// 02I1 and 05P1 read well, 05S1 is rejected as a single read, and 03I1 fails because no panel 03
// answers. In the third run the failure sits in the middle and still decides the status, so a
// failure outranks a rejection whatever the order.
TEST_F(Commands, ReadGivesTheWorstResult) {
    EXPECT_EQ(Run("-p COM1 read 02I1 05P1"), EXIT_DONE);
    EXPECT_EQ(Run("-p COM1 read 02I1 05S1"), EXIT_REJECTED);
    EXPECT_EQ(Run("-p COM1 read 02I1 03I1 05S1"), EXIT_FAILED);
    // Three runs, three opens: the gates of one run share one opening of the port.
    EXPECT_EQ(Count(FN_OPEN), 3);
    EXPECT_EQ(Count(FN_SHUTDOWN), 3);
}

// The good gate comes first and is still not read, which shows that all gates are checked before
// any work starts.
TEST_F(Commands, AGateTheDriverRefusesIsAUsageErrorBeforeThePortOpens) {
    EXPECT_EQ(Run("-p COM1 read 02I1 01X1"), EXIT_USAGE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_EQ(terminal_.err, "zorfr-cli: gate '01X1': no gate type X (I P T A S R)\n");
    EXPECT_TRUE(terminal_.out.empty());

    // Only the error text needs clearing: the output was just found empty, so the JSON below can
    // be compared whole.
    terminal_.err.clear();
    EXPECT_EQ(Run("-p COM1 --json poll 5I1"), EXIT_USAGE);
    EXPECT_EQ(terminal_.err, "zorfr-cli: gate '5I1': the panel number has two digits: 05I1?\n");
    // With --json the same error is also given as a document on standard output, with the exit
    // status in it.
    EXPECT_EQ(
        terminal_.out,
        R"({"command":"poll","error":"gate '5I1': the panel number has two digits: 05I1?","gate":"5I1",)"
        R"("status":64,"log":[]})"
        "\n");
}

TEST_F(Commands, PollReadsTheConfiguredGatesAndNamesTheLineOfABadOne) {
    const std::string path = testing::TempDir() + "poll.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before Run
    // reads it.
    std::ofstream(path) << "[poll]\ngates = 02I1 05I3\n";
    EXPECT_EQ(Run("-p COM1 --config " + path + " poll -c 1"), EXIT_DONE);
    EXPECT_EQ(terminal_.out.substr(0, terminal_.out.find('\n')), "time                     02I1      05I3");

    std::ofstream(path) << "; hall 2\n[poll]\ngates = 02I1 05I7\n";
    EXPECT_EQ(Run("-p COM1 --config " + path + " poll -c 1"), EXIT_USAGE);
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: --config " + path + " line 3: gate '05I7': I index 7 is outside 1-6\n");
}

TEST_F(Commands, OpensWithTheOptionsOverTheDriversDefaults) {
    // The result of the read does not matter here, only what the driver was given to open.
    Run("-p COM12 -b 4800 -s 2 -t 95 read 02I1");
    // An assertion, because the next line dereferences the value.
    ASSERT_TRUE(driver_.opened);
    const OpenParams& open = *driver_.opened;
    // Windows opens ports above COM9 only by this prefixed form of the name.
    EXPECT_STREQ(open.device_name, "\\\\.\\COM12");
    EXPECT_EQ(open.enable, 1);
    // 95 ms is rounded up to 10 ticks of 10 ms. Data bits and parity are not on the command line,
    // so the 8 and the 2 below are the defaults.
    EXPECT_EQ(open.timeout, 10);
    EXPECT_EQ(open.line.baud, 4800);
    EXPECT_EQ(open.line.data_bits, 8);
    EXPECT_EQ(open.line.stop_bits, 2);
    EXPECT_EQ(open.line.parity, 2);
}

// The failure is told twice: as a line for the user and as a JSON document that carries the
// status.
TEST_F(Commands, APortThatDoesNotOpenFails) {
    driver_.open_fails = true;
    EXPECT_EQ(Run("-p COM3 --json read 02I1"), EXIT_FAILED);
    EXPECT_EQ(terminal_.err, "zorfr-cli: cannot open COM3 at 9600 8E1\n");
    EXPECT_EQ(terminal_.out,
              R"({"command":"read","error":"cannot open COM3 at 9600 8E1","status":2,"log":[]})"
              "\n");
}

// Even without a trace, a done read that stored nothing is no good reading.
TEST_F(Commands, AValueTheDriverLeftAloneIsSuspect) {
    driver_.panels[2].understood = false;
    EXPECT_EQ(Run("-p COM1 read 02I4"), EXIT_FAILED);
    EXPECT_EQ(terminal_.out, "02I4  compressor mode                   ?  suspect: reply not understood\n");
}

// Work a Ctrl-C kept from being done is shown as not done, and the status says so.
TEST_F(Commands, AfterCtrlCTheGatesLeftAreInterrupted) {
    // Set before the run, so not even the first gate is read, yet each gate still gets its row.
    terminal_.interrupted = true;
    EXPECT_EQ(Run("-p COM1 read 02I1 05P1"), EXIT_INTERRUPTED);
    EXPECT_EQ(Count(FN_READ), 0);
    EXPECT_EQ(terminal_.out,
              "02I1  slide valve position              -  interrupted\n"
              "05P1  suction pressure                  -  interrupted\n");
    // With --yes no question is asked, so it is the interruption that keeps the command from being
    // sent.
    EXPECT_EQ(Run("-p COM1 --yes start 2"), EXIT_INTERRUPTED);
    EXPECT_TRUE(driver_.writes.empty());
}

TEST_F(Commands, SetpointsReadsTheBlockOfItsPanel) {
    // The fake counts up from this value through the block: setpoint 1 is 100 and setpoint 2 is
    // 101.
    driver_.panels[5].value = 100;
    EXPECT_EQ(Run("-p COM1 --json setpoints 5"), EXIT_DONE);
    EXPECT_NE(terminal_.out.find(R"("gate":"05S1","result":"ok","setpoints":[{"setpoint":1,"value":100,)"
                                 R"("result":"ok"},{"setpoint":2,"value":101,"result":"ok"},)"),
              std::string::npos)
        << terminal_.out;
    EXPECT_EQ(Run("-p COM1 setpoints 9"), EXIT_FAILED);
}

TEST_F(Commands, ScanFindsTheAnsweringPanelsWithAShortTimeout) {
    // The progress line checked below goes to the error stream's console.
    terminal_.error_console = true;
    EXPECT_EQ(Run("-p COM1 scan --from 1 --to 6"), EXIT_DONE);
    // 15 ticks of 10 ms, so a scan without -t waits 150 ms for a reply.
    EXPECT_EQ(driver_.opened->timeout, 15);
    EXPECT_NE(
        terminal_.out.find("  panel 02 answers (slide valve 90 %)\n  panel 05 answers (slide valve 90 %)\n"
                           "2 of 6 panels answer: 02 05\n"),
        std::string::npos)
        << terminal_.out;
    ASSERT_EQ(terminal_.progress.size(), 7u);  // one per panel, then cleared
    EXPECT_EQ(terminal_.progress.back(), "");
    // No panel answers in this range, and a scan that finds nothing counts as failed.
    EXPECT_EQ(Run("-p COM1 scan --from 7 --to 9"), EXIT_FAILED);
}

// Gates that are no reading would be rejected every round: refused before the port opens, from the
// command line or a config file, with what to use instead.
TEST_F(Commands, PollRefusesGatesItCannotReadAndSaysWhatToUse) {
    const std::string path = testing::TempDir() + "poll-sr.ini";
    std::ofstream(path) << "[poll]\ngates = 05I1 05S1 05T2\n";
    const struct {
        std::string line;
        std::string error;
    } cases[] = {
        {"-p COM1 poll 05I1 05S1",
         "zorfr-cli: gate '05S1': the set-point block is read once with 'zorfr-cli setpoints 05', not "
         "polled\n"},
        {"-p COM1 poll 05R",
         "zorfr-cli: gate '05R': start/stop is a command, not a reading: 'zorfr-cli start "
         "05' or 'stop 05'\n"},
        {"-p COM1 --config " + path + " poll", "poll-sr.ini line 2: gate '05S1': the set-point block"},
        {"-p COM1 --config " + path + " config", "poll-sr.ini line 2: gate '05S1': the set-point block"},
    };
    for (const auto& c : cases) {
        terminal_.err.clear();
        EXPECT_EQ(Run(c.line), EXIT_USAGE) << c.line;
        EXPECT_NE(terminal_.err.find(c.error), std::string::npos) << terminal_.err;
        EXPECT_FALSE(driver_.Called(FN_OPEN)) << c.line;
    }
}

// Waits fall between rounds and not after the last, so 3 rounds give 2 waits, and 2 gates make 6
// reads. The time of day is the same in each row because the fake terminal's date stands still.
TEST_F(Commands, PollRoundsLineByLineAndStopsAtTheCount) {
    EXPECT_EQ(Run("-p COM1 poll 02I1 05I3 -c 3 -i 250"), EXIT_DONE);
    EXPECT_EQ(terminal_.out,
              "time                     02I1      05I3\n"
              "2024-05-01 12:00:00.000  90 %      90 (unknown)\n"
              "2024-05-01 12:00:00.000  90 %      90 (unknown)\n"
              "2024-05-01 12:00:00.000  90 %      90 (unknown)\n");
    EXPECT_EQ(terminal_.waits, (std::vector<int32_t>{250, 250}));
    EXPECT_EQ(Count(FN_READ), 6);
}

// A silent panel's every gate costs all the driver's tries: after the first it did not answer, the rest
// of its gates wait for a round in which it answers, and the healthy panels keep their pace.
TEST_F(Commands, PollReadsASilentPanelOneGateARoundUntilItAnswers) {
    int reads = 0;
    driver_.on_read = [&](const GateAccess&) {
        if (++reads == 7) {
            driver_.panels[3] = {};  // panel 03 comes back during round 3
        }
    };
    EXPECT_EQ(Run("-p COM1 --csv - poll 02I1 03I1 03T2 05I3 03P1 -c 3 -i 0"), EXIT_FAILED);
    // Rounds 1 and 2: 02I1 03I1 05I3; round 3: all five.
    EXPECT_EQ(reads, 11);
    EXPECT_NE(terminal_.out.find(",90,ok,,failed,,skipped,90,ok,,skipped\r\n"), std::string::npos)
        << terminal_.out;
    EXPECT_NE(terminal_.out.find(",90,ok,90,ok,90,ok,90,ok,90,ok\r\n"), std::string::npos) << terminal_.out;
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: panel 03 did not answer 03I1: one gate of it a round until it answers\n"
              "zorfr-cli: panel 03 answers again\n");

    // The live table says it under the gates, and marks the gates passed over.
    terminal_ = {};
    terminal_.output_console = true;
    driver_.panels.erase(3);
    driver_.on_read = {};
    EXPECT_EQ(Run("-p COM1 poll 02I1 03I1 03T2 -c 1"), EXIT_FAILED);
    ASSERT_EQ(terminal_.redraws.size(), 1u);
    EXPECT_NE(terminal_.redraws[0].find(
                  "\npanel 03 did not answer 03I1: one gate of it a round until it answers\n"),
              std::string::npos)
        << terminal_.redraws[0];
    EXPECT_NE(terminal_.redraws[0].find("\n03T2  discharge temperature      -           ·      skipped"),
              std::string::npos)
        << terminal_.redraws[0];
    EXPECT_EQ(terminal_.err, "");
}

TEST_F(Commands, PollOnAConsoleRedrawsAndCtrlCClosesThePort) {
    terminal_.output_console = true;
    // There is no count, so only Ctrl-C ends the poll. It comes in the second wait, when two
    // rounds are complete, hence two redraws and no plain rows.
    terminal_.interrupt_at_wait = 2;
    EXPECT_EQ(Run("-p COM1 poll 02I1 03I1"), EXIT_INTERRUPTED);
    EXPECT_EQ(terminal_.redraws.size(), 2u);
    EXPECT_TRUE(terminal_.out.empty());
    EXPECT_EQ(driver_.calls.back(), FN_SHUTDOWN);
    EXPECT_EQ(terminal_.err, "zorfr-cli: poll stopped after 2 rounds; COM1 closed\n");
    // A gate that never answered keeps its row in the table, with a dash for its value.
    EXPECT_NE(terminal_.redraws.back().find(
                  "03I1  slide valve position      -           ··     failed   0       2        0      -\n"),
              std::string::npos)
        << terminal_.redraws.back();
}

TEST_F(Commands, PollJsonIsOneDocumentPerRound) {
    EXPECT_EQ(Run("-p COM1 --json poll 02I1 -c 2 --period 400"), EXIT_DONE);
    EXPECT_EQ(std::count(terminal_.out.begin(), terminal_.out.end(), '\n'), 2);
    // The last match must begin right after the first line break, that is, the second document
    // starts the second line. Reads cost no time here, so the round began at 400 ms, one period
    // after the first, and took 0.
    EXPECT_EQ(terminal_.out.rfind(R"({"command":"poll","round":2,"time":"2024-05-01T12:00:00.000+00:00",)"
                                  R"("elapsed_ms":400,"took_ms":0,"overran":false,)",
                                  std::string::npos),
              terminal_.out.find('\n') + 1)
        << terminal_.out;
}

// The terminal's clock is the schedule's: each read moves it by what the test says the read cost.
TEST_F(Commands, PollKeepsItsPeriodAndSaysWhenARoundOverran) {
    int reads = 0;
    driver_.on_read = [&](const GateAccess&) { terminal_.clock_ms += ++reads == 4 ? 700 : 100; };
    const std::string svg = testing::TempDir() + "overran.svg";
    EXPECT_EQ(Run("-p COM1 -q poll 02I1 05I3 -c 4 --period 500 --plot " + svg), EXIT_DONE);
    // Rounds at 0, 500, 1500 (the second ran to 1300, past 1000) and 2000: no round to catch up.
    EXPECT_EQ(terminal_.waits, (std::vector<int32_t>{300, 200, 300}));
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: round 2 took 800 ms, past the 500 ms period: the next round starts on the period "
              "after it\n"
              "zorfr-cli: 1 of 4 rounds overran the 500 ms period (1 round skipped)\n");
    // The round due at 1000 read nothing, and the trend says so.
    std::ifstream in(svg);
    const std::string trend{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(trend.find("<title>1 round not read: round 2 ran past the 500 ms period</title>"),
              std::string::npos)
        << trend;
}

TEST_F(Commands, PollCountsOnlyTheRoundsItFinished) {
    int reads = 0;
    // The fifth read is the first of round 3, so that round is begun but not finished.
    driver_.on_read = [&](const GateAccess&) { terminal_.interrupted = ++reads == 5; };
    EXPECT_EQ(Run("-p COM1 poll 02I1 05I3 -i 0"), EXIT_INTERRUPTED);
    // The header and two rows: the broken round prints none.
    EXPECT_EQ(std::count(terminal_.out.begin(), terminal_.out.end(), '\n'), 3) << terminal_.out;
    EXPECT_EQ(terminal_.err, "zorfr-cli: poll stopped after 2 rounds (round 3 cut short); COM1 closed\n");
    EXPECT_EQ(driver_.calls.back(), FN_SHUTDOWN);
}

std::string FileText(const std::string& path) {
    // Binary mode keeps the \r\n of the CSV as it is; text mode on Windows would turn it into \n.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Commands, PollLogsEveryRoundToCsvAndDrawsTheTrendWhenItEnds) {
    const std::string csv = testing::TempDir() + "poll.csv";
    const std::string svg = testing::TempDir() + "trend.svg";
    int16_t next = 150;
    driver_.on_read = [&](const GateAccess& access) {
        driver_.panels[2].value = access.gate.panel == 2 ? next++ : driver_.panels[2].value;
    };
    EXPECT_EQ(Run("-p COM1 poll 02T2 03T2 -c 3 --period 500 --csv " + csv + " --plot " + svg), EXIT_FAILED);
    EXPECT_EQ(FileText(csv),
              "time,02T2 (deg),02T2 status,03T2 (deg),03T2 status\r\n"
              "2024-05-01T12:00:00.000+00:00,150,ok,,failed\r\n"
              "2024-05-01T12:00:00.000+00:00,151,ok,,failed\r\n"
              "2024-05-01T12:00:00.000+00:00,152,ok,,failed\r\n");
    std::string error;
    const test::XmlElement trend = test::ParseXml(FileText(svg), error);
    EXPECT_EQ(error, "");
    std::vector<const test::XmlElement*> lines;
    trend.Find([](const test::XmlElement& e) { return e.name == "polyline"; }, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Attribute("points"), "0,150 0.5,151 1,152");
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: panel 03 did not answer 03T2: one gate of it a round until it answers\n"
              "zorfr-cli: the trend of 3 rounds is in " +
                  svg + "\n");
    // The screen has its rows as ever.
    EXPECT_EQ(std::count(terminal_.out.begin(), terminal_.out.end(), '\n'), 4) << terminal_.out;
}

TEST_F(Commands, PollDrawsTheTrendOfTheRoundsDoneWhenCtrlCEndsIt) {
    const std::string svg = testing::TempDir() + "stopped.svg";
    // Ends the poll in the wait after round 2. Without a period on the command line the rounds are
    // one second apart, so the trend has points at 0 and 1.
    terminal_.interrupt_at_wait = 2;
    EXPECT_EQ(Run("-p COM1 poll 02T2 --plot " + svg), EXIT_INTERRUPTED);
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: poll stopped after 2 rounds; COM1 closed\n"
              "zorfr-cli: the trend of 2 rounds is in " +
                  svg + "\n");
    EXPECT_NE(FileText(svg).find("points=\"0,90 1,90\""), std::string::npos) << FileText(svg);
}

TEST_F(Commands, PollCsvOnStandardOutputTakesTheScreensPlace) {
    EXPECT_EQ(Run("-p COM1 poll 02I1 -c 2 -i 0 --csv -"), EXIT_DONE);
    EXPECT_EQ(terminal_.out,
              "time,02I1 (%),02I1 status\r\n"
              "2024-05-01T12:00:00.000+00:00,90,ok\r\n"
              "2024-05-01T12:00:00.000+00:00,90,ok\r\n");
}

TEST_F(Commands, PollRefusesAFileItCannotWriteBeforeItOpensThePort) {
    const std::string nowhere = testing::TempDir() + "no-such-folder\\log.csv";
    EXPECT_EQ(Run("-p COM1 poll 02I1 -c 2 --csv " + nowhere), EXIT_FAILED);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_EQ(terminal_.err.rfind("zorfr-cli: cannot write " + nowhere + ": ", 0), 0u) << terminal_.err;
    EXPECT_EQ(Run("-p COM1 poll 02I1 -c 2 --plot " + testing::TempDir() + "no-such-folder\\trend.svg"),
              EXIT_FAILED);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
}

TEST_F(Commands, ConfigShowsTheLineInForceWithoutOpeningIt) {
    // Both the port and the timeout are given here and the baud rate is not, so each row must name
    // its own source.
    EXPECT_EQ(Run("-p COM4 -t 300 config"), EXIT_DONE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_NE(terminal_.out.find("port        COM4                  command line (--port)\n"
                                 "baud        9600                  driver default\n"),
              std::string::npos)
        << terminal_.out;
    EXPECT_NE(terminal_.out.find("timeout     300 ms                command line (--timeout)\n"),
              std::string::npos)
        << terminal_.out;
}

// The driver counts its reply timeout in ticks of 10 ms: what the tool shows is what the line gets, and it
// says when that is not the timeout set.
TEST_F(Commands, ATimeoutIsShownAsTheDriverKeepsItAndSaidToBeRounded) {
    EXPECT_EQ(Run("-p COM1 -t 105 --json read 02I1"), EXIT_DONE);
    // 105 / 10 is rounded up to 11 ticks, which is the 110 ms shown.
    EXPECT_EQ(driver_.opened->timeout, 11);
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: reply timeout 110 ms (105 rounded up to the driver's 10 ms ticks)\n");
    EXPECT_NE(terminal_.out.find(R"("timeout_ms":110,"timeout_rounded_from_ms":105},"gates")"),
              std::string::npos)
        << terminal_.out;

    terminal_.err.clear();
    // -q drops the note, and below 110 needs none as it is a whole number of ticks.
    EXPECT_EQ(Run("-p COM1 -t 105 -q read 02I1"), EXIT_DONE);
    EXPECT_EQ(terminal_.err, "");
    EXPECT_EQ(Run("-p COM1 -t 110 read 02I1"), EXIT_DONE);
    EXPECT_EQ(terminal_.err, "");

    terminal_.out.clear();
    EXPECT_EQ(Run("-p COM1 -t 105 scan --from 2 --to 2"), EXIT_DONE);
    // A silent panel costs all the driver's attempts: 4 * 110 ms is about 0.4 s.
    EXPECT_NE(
        terminal_.out.find("  reply timeout 110 ms (105 rounded up to the driver's 10 ms ticks): about 0.4 s "
                           "for each panel that does not answer\n"),
        std::string::npos)
        << terminal_.out;

    terminal_.out.clear();
    EXPECT_EQ(Run("-p COM1 -t 105 config"), EXIT_DONE);
    EXPECT_NE(
        terminal_.out.find("timeout     110 ms (105 rounded up to the driver's 10 ms ticks)  command line "
                           "(--timeout)\n"),
        std::string::npos)
        << terminal_.out;
    terminal_.out.clear();
    EXPECT_EQ(Run("-p COM1 -t 105 --json config"), EXIT_DONE);
    // A timeout from the command line holds for scan too, in place of its shorter default.
    EXPECT_NE(terminal_.out.find(R"("timeout_ms":{"value":110,"source":"command-line","name":"--timeout",)"
                                 R"("rounded_from":105},"scan_timeout_ms":{"value":110,)"),
              std::string::npos)
        << terminal_.out;
}

// What config shows as poll's gates is what poll reads: one parser for both, the driver's.
TEST_F(Commands, ConfigShowsPollsGatesAsPollReadsThemAndRefusesWhatPollWould) {
    const std::string path = testing::TempDir() + "gates.ini";
    // Gates may be separated by spaces, by commas or by both.
    std::ofstream(path) << "[poll]\ngates = 02I1 05I3, 05T2\n";
    EXPECT_EQ(Run("-p COM1 --config " + path + " config"), EXIT_DONE);
    EXPECT_NE(terminal_.out.find("poll gates  02I1 05I3 05T2"), std::string::npos) << terminal_.out;
    terminal_.out.clear();
    EXPECT_EQ(Run("-p COM1 --config " + path + " poll -c 1"), EXIT_DONE);
    EXPECT_EQ(terminal_.out.substr(0, terminal_.out.find('\n')),
              "time                     02I1      05I3           05T2");

    std::ofstream(path) << "[poll]\ngates = 02I1, 05I7 05T2\n";
    terminal_.out.clear();
    EXPECT_EQ(Run("-p COM1 --config " + path + " config"), EXIT_USAGE);
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: --config " + path + " line 2: gate '05I7': I index 7 is outside 1-6\n");
    EXPECT_EQ(terminal_.out, "");
    terminal_.err.clear();
    // The good poll above opened the port, and without this the last check would find that call.
    driver_.calls.clear();
    EXPECT_EQ(Run("-p COM1 --config " + path + " poll -c 1"), EXIT_USAGE);
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: --config " + path + " line 2: gate '05I7': I index 7 is outside 1-6\n");
    EXPECT_FALSE(driver_.Called(FN_OPEN));
}

TEST_F(Commands, InfoNeedsNoPort) {
    // No -p is given, and the device type still comes from the driver, without an open.
    EXPECT_EQ(Run("info"), EXIT_DONE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_EQ(terminal_.out.substr(0, 5), "\n\xDA\xC4\xBF\n");
    EXPECT_NE(terminal_.out.find("device type   Fake Compressor\n"), std::string::npos);
}

}  // namespace
}  // namespace zorfr::cli

namespace zorfr::cli {
namespace {

// The driver's success messages only with -v; its failures unless -q; every one kept for JSON.
TEST(DriverLog, ShowsFailuresAndKeepsEverything) {
    // One message, the level it arrives at, and whether it is to be printed.
    struct Case {
        Shown shown;
        const char* message;
        bool printed;
    };
    const Case cases[] = {
        {Shown::FAILURES, "DIVAV: Driver for COM3 loaded successfully", false},
        {Shown::FAILURES, "DIVAV: PLC 12. Warm Start ", false},
        {Shown::FAILURES, "DIVAV: Fail to open COM3", true},
        {Shown::FAILURES, "DIVAV: Read Failed. GAS = 05T2 rc = 2", true},
        {Shown::ALL, "DIVAV: Driver for COM3 loaded successfully", true},
        {Shown::NONE, "DIVAV: Fail to open COM3", false},
    };
    for (const Case& c : cases) {
        // A new log for each case, so Take gives back this message alone.
        DriverLog log;
        log.set_shown(c.shown);
        EXPECT_EQ(log.Receive(32, c.message), c.printed) << c.message;
        // Kept even when it was not printed: the level decides only what is shown.
        EXPECT_EQ(log.Take(), std::vector<std::string>{c.message});
    }
    DriverLog log;
    log.Receive(32, "DIVAV: Read Failed. GAS = 05T2 rc = 2");
    log.Receive(32, "DIVAV: Driver for COM3 loaded successfully");
    // The success that came later does not replace the failure.
    EXPECT_EQ(log.last(), "DIVAV: Read Failed. GAS = 05T2 rc = 2");  // the live table's line
}

}  // namespace
}  // namespace zorfr::cli
