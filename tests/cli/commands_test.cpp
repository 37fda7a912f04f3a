// The commands against a driver kept in memory: what they send, what they show, the status they give.
#include "tools/cli/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/fakes.h"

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
        const Result<Options> options = ParseCommandLine({words_.begin(), words_.end()});
        EXPECT_TRUE(options) << options.error();
        options_ = *options;
        Session session(test::FakeEntry);
        Context context{options_, session, terminal_, log_, "C:\\cli\\zorfr.dll"};
        return RunCommand(context);
    }

    int Count(int32_t function) const {
        return static_cast<int>(std::count(driver_.calls.begin(), driver_.calls.end(), function));
    }

    test::FakeDriver& driver_ = test::Reset();
    test::FakeTerminal terminal_;
    DriverLog log_;
    std::vector<std::string> words_;
    Options options_;
};

TEST_F(Commands, StartWithoutAConsoleOrYesSendsNothing) {
    EXPECT_EQ(Run("-p COM1 start 2"), EXIT_USAGE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_TRUE(driver_.writes.empty());
    EXPECT_EQ(
        terminal_.err,
        "zorfr-cli: start sends a command to a compressor: confirm it with --yes (standard input is not a "
        "console to ask at)\n");
}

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
    driver_.panels[5].remote = false;
    EXPECT_EQ(Run("-p COM1 start 5 --yes"), EXIT_REJECTED);
    EXPECT_EQ(driver_.writes, (std::vector<std::pair<int, uint16_t>>{{5, 1}}));
    EXPECT_EQ(terminal_.out, "panel 05: start refused by the panel (it obeys only in remote mode)\n");
    EXPECT_EQ(driver_.calls.back(), FN_SHUTDOWN);
    EXPECT_EQ(Run("-p COM1 start 7 --yes"), EXIT_FAILED);  // nobody at 07
}

TEST_F(Commands, ReadGivesTheWorstResult) {
    EXPECT_EQ(Run("-p COM1 read 02I1 05P1"), EXIT_DONE);
    EXPECT_EQ(Run("-p COM1 read 02I1 05S1"), EXIT_REJECTED);
    EXPECT_EQ(Run("-p COM1 read 02I1 03I1 05S1"), EXIT_FAILED);
    EXPECT_EQ(Count(FN_OPEN), 3);
    EXPECT_EQ(Count(FN_SHUTDOWN), 3);
}

TEST_F(Commands, AnUnknownGateIsAUsageErrorBeforeThePortOpens) {
    EXPECT_EQ(Run("-p COM1 read 02I1 01X1"), EXIT_USAGE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_EQ(terminal_.err,
              "zorfr-cli: unknown gate '01X1' (gates are two panel digits, a type and an index: 05I1-05I6, "
              "05P1-05P4, 05T1-05T4, 05A1-05A4)\n");
}

TEST_F(Commands, OpensWithTheOptionsOverTheDriversDefaults) {
    Run("-p COM12 -b 4800 -s 2 -t 95 read 02I1");
    ASSERT_TRUE(driver_.opened);
    const OpenParams& open = *driver_.opened;
    EXPECT_STREQ(open.device_name, "\\\\.\\COM12");
    EXPECT_EQ(open.enable, 1);
    EXPECT_EQ(open.timeout, 10);
    EXPECT_EQ(open.line.baud, 4800);
    EXPECT_EQ(open.line.data_bits, 8);
    EXPECT_EQ(open.line.stop_bits, 2);
    EXPECT_EQ(open.line.parity, 2);
}

TEST_F(Commands, APortThatDoesNotOpenFails) {
    driver_.open_fails = true;
    EXPECT_EQ(Run("-p COM3 --json read 02I1"), EXIT_FAILED);
    EXPECT_EQ(terminal_.err, "zorfr-cli: cannot open COM3 at 9600 8E1\n");
    EXPECT_EQ(terminal_.out,
              R"({"command":"read","error":"cannot open COM3 at 9600 8E1","status":2,"log":[]})"
              "\n");
}

TEST_F(Commands, AValueTheDriverLeftAloneIsNoValue) {
    driver_.panels[2].understood = false;
    EXPECT_EQ(Run("-p COM1 read 02I4"), EXIT_DONE);
    EXPECT_EQ(terminal_.out, "02I4  compressor mode                   ?  reply not understood\n");
}

TEST_F(Commands, SetpointsReadsTheBlockOfItsPanel) {
    driver_.panels[5].value = 100;
    EXPECT_EQ(Run("-p COM1 --json setpoints 5"), EXIT_DONE);
    EXPECT_NE(terminal_.out.find(
                  R"("gate":"05S1","result":"ok","setpoints":[100,101,102,103,104,105,106,107,108])"),
              std::string::npos)
        << terminal_.out;
    EXPECT_EQ(Run("-p COM1 setpoints 9"), EXIT_FAILED);
}

TEST_F(Commands, ScanFindsTheAnsweringPanelsWithAShortTimeout) {
    terminal_.error_console = true;
    EXPECT_EQ(Run("-p COM1 scan --from 1 --to 6"), EXIT_DONE);
    EXPECT_EQ(driver_.opened->timeout, 15);
    EXPECT_NE(
        terminal_.out.find("  panel 02 answers (slide valve 90 %)\n  panel 05 answers (slide valve 90 %)\n"
                           "2 of 6 panels answer: 02 05\n"),
        std::string::npos)
        << terminal_.out;
    ASSERT_EQ(terminal_.progress.size(), 7u);  // one per panel, then cleared
    EXPECT_EQ(terminal_.progress.back(), "");
    EXPECT_EQ(Run("-p COM1 scan --from 7 --to 9"), EXIT_FAILED);
}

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

TEST_F(Commands, PollOnAConsoleRedrawsAndCtrlCClosesThePort) {
    terminal_.output_console = true;
    terminal_.interrupt_at_wait = 2;
    EXPECT_EQ(Run("-p COM1 poll 02I1 03I1"), EXIT_FAILED);
    EXPECT_EQ(terminal_.redraws.size(), 2u);
    EXPECT_TRUE(terminal_.out.empty());
    EXPECT_EQ(driver_.calls.back(), FN_SHUTDOWN);
    EXPECT_EQ(terminal_.err, "zorfr-cli: poll stopped after 2 rounds; COM1 closed\n");
    EXPECT_NE(terminal_.redraws.back().find(
                  "03I1  slide valve position              -  failed                0       2\n"),
              std::string::npos)
        << terminal_.redraws.back();
}

TEST_F(Commands, PollJsonIsOneDocumentPerRound) {
    EXPECT_EQ(Run("-p COM1 --json poll 02I1 -c 2 -i 0"), EXIT_DONE);
    EXPECT_EQ(std::count(terminal_.out.begin(), terminal_.out.end(), '\n'), 2);
    EXPECT_EQ(terminal_.out.rfind(R"({"command":"poll","round":2,)", std::string::npos),
              terminal_.out.find('\n') + 1);
}

TEST_F(Commands, InfoNeedsNoPort) {
    EXPECT_EQ(Run("info"), EXIT_DONE);
    EXPECT_FALSE(driver_.Called(FN_OPEN));
    EXPECT_EQ(terminal_.out.substr(0, 5), "\n\xDA\xC4\xBF\n");
    EXPECT_NE(terminal_.out.find("device type   Fake Compressor\n"), std::string::npos);
}

}  // namespace
}  // namespace zorfr::cli
