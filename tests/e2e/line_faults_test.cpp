// What the driver makes of the line faults an integrator meets most: a converter that echoes, noise on the
// line, a panel set to another speed, a panel slow to answer. The real driver over a pty line against the
// panel simulator, which plays panels 1, 5 and 7 and is steered through its control line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/log_recorder.h"
#include "tests/support/simulated_panels.h"

namespace zorfr::test {
namespace {

// Readings of panel 5 whose clean values are known; A1 has positions 1 and 3 active (58: a bit per clear
// one).
struct Reading {
    const char* gate;
    const char* command;
    int16_t clean;
};
const Reading READINGS[] = {
    {"05T3", "#05TO", 133}, {"05I1", "#05I", 90},   {"05I3", "#05I", 1},
    {"05P1", "#05PS", 35},  {"05A1", "#05DA1", 58},
};

// What one read through a fault does: the driver takes a reply by its count of bytes, so the host is told OK
// either way; what is stored, how many commands it took, and what is left on the line for the next purge.
struct LineFault {
    const char* what;
    const char* fault;
    bool clean;  // the panel's value is stored; else nothing, or an annunciator page that reads all clear
    int commands;
    enum Left { NOTHING, THE_COMMANDS_LENGTH, SOME } left;
};

const LineFault LINE_FAULTS[] = {
    // The echo comes first and is as long as the command, so the driver decodes it, or the start of a screen
    // shifted by it, in the reply's place: "#05TO" and the like are no number of a reply, and a screen moved
    // on by the six bytes of "#05DA1" shows blanks where the driver looks for ***. It has its count of bytes,
    // so the driver does not try again, and as many bytes of the reply as the command had are left.
    {"an echo", "echo", false, 1, LineFault::THE_COMMANDS_LENGTH},
    // A panel at half the line's speed: every character it sends is read as about two, and the first of them
    // can never be a digit, a blank or a sign (the bits come in pairs), so no number is stored; a screen has
    // no *** where the driver looks. The rest of the garbled reply is left, as long as the misreading makes
    // it.
    {"half the line's speed", "wrong-settings", false, 1, LineFault::SOME},
    // At twice the speed a reply is read as about half as many characters: too few, so the driver tries
    // again, and the clean second reply is stored.
    {"twice the line's speed", "wrong-settings 1 19200", true, 2, LineFault::NOTHING},
};

class LineFaults : public SimulatedPanels {
  protected:
    // Waits for what a read through the fault left on the line: a count known in advance stays there for the
    // next request's purge; a rest of unknown length is taken off.
    static ::testing::AssertionResult LeftOnTheLine(const LineFault& fault, const Reading& reading) {
        switch (fault.left) {
            case LineFault::NOTHING:
                return BytesWaitFor(0);
            case LineFault::THE_COMMANDS_LENGTH:
                return BytesWaitFor(static_cast<int>(std::strlen(reading.command)));
            case LineFault::SOME:
                return Settle();
        }
        return ::testing::AssertionFailure();
    }
};

TEST_F(LineFaults, AReadThroughAFaultIsTakenAndTheNextOneIsClean) {
    Set(5, "t_oil", "133");
    Set(5, "ann1", "*-*---");
    for (const LineFault& fault : LINE_FAULTS) {
        for (const Reading& reading : READINGS) {
            SCOPED_TRACE(std::string(fault.what) + ", " + reading.gate);
            sim->Send("reset");
            Fault(fault.fault);
            const int16_t garbled = reading.gate[2] == 'A' ? 63 : UNTOUCHED;
            EXPECT_EQ(Read(reading.gate), std::make_pair(OK, fault.clean ? reading.clean : garbled));
            EXPECT_EQ(Stat("commands"), fault.commands);
            ASSERT_TRUE(LeftOnTheLine(fault, reading));
            EXPECT_EQ(Read(reading.gate), std::make_pair(OK, reading.clean)) << "the next request is clean";
        }
    }
    EXPECT_TRUE(Logged().empty());
}

// "#05R0", the first five bytes of the echo, is not an acknowledgement: the driver reports a refusal and does
// not send the start again, while the panel has obeyed it.
TEST_F(LineFaults, AnEchoedStartIsReportedRefusedThoughThePanelStarted) {
    Set(5, "state", "O");
    Fault("echo");
    EXPECT_EQ(host->Write("05R", 1), REJECTED);
    EXPECT_EQ(sim->Field("state 5", "running"), "1");
    EXPECT_EQ(Stat("commands"), 1);
    EXPECT_EQ(Stat("starts"), 1);
    EXPECT_EQ(Logged(), Lines{"DIVAV: Write failed. GAS=05R rc = 1"});
}

// Within the reply timeout (200 ms) a slow panel costs only time. Slower than it, its reply comes while the
// driver waits for the next attempt's, and is taken for that one: the same command, so the right value.
TEST_F(LineFaults, ASlowPanelsReplyCountsForTheAttemptItArrivesIn) {
    Set(5, "t_oil", "133");
    Fault("slow 1 100");
    EXPECT_EQ(Read("05T3"), std::make_pair(OK, int16_t{133}));
    EXPECT_EQ(Stat("commands"), 1);
    sim->Send("reset");
    Fault("slow 1 300");
    EXPECT_EQ(Read("05T3"), std::make_pair(OK, int16_t{133}));
    EXPECT_EQ(Stat("commands"), 2);
    EXPECT_EQ(Stat("replies"), 2) << "the second attempt's own reply comes too";
    ASSERT_TRUE(BytesWaitFor(5)) << "the second attempt's reply, for the next request to purge";
    EXPECT_EQ(Read("05T3"), std::make_pair(OK, int16_t{133}));
    EXPECT_TRUE(Logged().empty());
}

// Noise fills the driver's fixed count of bytes whoever sends it: a panel that is not there is read with
// result OK. What is stored depends on the noise that came between the driver's purge and the reply (a
// digit, a blank or a sign there is read as part of the value); the outcomes are counted.
TEST_F(LineFaults, NoiseAnswersForAPanelThatIsNotThere) {
    Set(5, "t_oil", "133");
    Fault("babble always 2000");
    int absent_stored = 0;
    int clean = 0;
    int untouched = 0;
    int wrong = 0;
    constexpr int ROUNDS = 20;
    for (int i = 0; i < ROUNDS; ++i) {
        const auto [absent, noise] = Read("09T1");
        EXPECT_EQ(absent, OK) << "panel 9 never answers";
        absent_stored += noise != UNTOUCHED ? 1 : 0;
        const auto [result, value] = Read("05T3");
        EXPECT_EQ(result, OK);
        clean += value == 133 ? 1 : 0;
        untouched += value == UNTOUCHED ? 1 : 0;
        wrong += value != 133 && value != UNTOUCHED ? 1 : 0;
    }
    std::printf(
        "babble at 2000 bytes/s, %d rounds: absent panel 09 given a value %d times; 05T3 clean %d, "
        "nothing stored %d, wrong value %d\n",
        ROUNDS, absent_stored, clean, untouched, wrong);
    EXPECT_EQ(Stat("ignored"), ROUNDS) << "one command each, never answered, and not tried again";
    ASSERT_EQ(sim->Send("clear 5"), "OK");
    ASSERT_TRUE(Settle()) << "the noise sent before the clear";
    EXPECT_EQ(Read("09T1").first, FAILED) << "quiet again";
}

}  // namespace
}  // namespace zorfr::test
