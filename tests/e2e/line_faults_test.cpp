// What the driver makes of the line faults an integrator meets most: a converter that echoes, noise on the
// line, a panel set to another speed, a panel slow to answer. The real driver over a pty line against the
// panel simulator, which plays panels 1, 5 and 7 and is steered through its control line.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/driver_host.h"
#include "tests/support/lines.h"
#include "tests/support/log_recorder.h"
#include "tests/support/sim_control.h"

namespace zorfr::test {
namespace {

using Lines = std::vector<std::string>;
constexpr int32_t OK = 0, REJECTED = 1, FAILED = 2;
constexpr int32_t TIMEOUT_TICKS = 20;  // 200 ms
constexpr int16_t UNTOUCHED = 1;  // in the value buffer before a read: still there when nothing is stored

class LineFaults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim = std::make_unique<SimControl>("ZORFR_LINE2_COM");
        host = std::make_unique<DriverHost>();
        opened = host->Open(Env("ZORFR_LINE1_COM"), TIMEOUT_TICKS);
    }
    static void TearDownTestSuite() {
        host->Disconnect();
        host.reset();
        sim.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(sim->ready()) << "the simulator does not answer on its control line";
        ASSERT_EQ(opened, OK) << "the driver could not open " << Env("ZORFR_LINE1_COM");
        for (const char* panel : {"1", "5", "7"}) {
            sim->Send(std::string("clear ") + panel);
        }
        Set(5, "mode", "R");
        Set(5, "state", "R");
        sim->Send("reset");
        ClearLog();
    }
    static void Set(int panel, const std::string& field, const std::string& value) {
        ASSERT_EQ(sim->Send("set " + std::to_string(panel) + " " + field + " " + value), "OK") << field;
    }
    static void Fault(const std::string& fault) { ASSERT_EQ(sim->Send("fault 5 " + fault), "OK") << fault; }
    static int Stat(const std::string& key) { return std::stoi("0" + sim->Field("stats", key)); }
    // The read's result and what is in the value buffer afterwards.
    static std::pair<int32_t, int16_t> Read(const std::string& gate) {
        GateValue value{};
        value.SetSingle(UNTOUCHED);
        const int32_t result = host->Read(gate, value);
        return {result, value.Single()};
    }

    static std::unique_ptr<SimControl> sim;
    static std::unique_ptr<DriverHost> host;
    static int32_t opened;
};

std::unique_ptr<SimControl> LineFaults::sim;
std::unique_ptr<DriverHost> LineFaults::host;
int32_t LineFaults::opened = -1;

// Readings of panel 5 whose clean values are known; A1 has positions 1 and 3 active (58: a bit per clear
// one).
struct Reading {
    const char* gate;
    int16_t clean;
};
const Reading READINGS[] = {{"05T3", 133}, {"05I1", 90}, {"05I3", 1}, {"05P1", 35}, {"05A1", 58}};

// The echo comes first and is as long as the command, so the driver decodes it, or the start of a screen
// shifted by it, in the reply's place. It has its count of bytes, so it does not try again.
TEST_F(LineFaults, EchoIsTakenForTheReply) {
    Set(5, "t_oil", "133");
    Set(5, "ann1", "*-*---");
    for (const Reading& reading : READINGS) {
        SCOPED_TRACE(reading.gate);
        sim->Send("reset");
        Fault("echo");
        const auto [result, value] = Read(reading.gate);
        EXPECT_EQ(result, OK) << "the host is not told";
        // "#05TO" and the like are no number or letter of a reply: nothing is stored. A screen moved on by
        // the six bytes of "#05DA1" shows blanks where the driver looks for ***: every position reads as
        // clear.
        EXPECT_EQ(value, reading.gate[2] == 'A' ? 63 : UNTOUCHED) << "clean: " << reading.clean;
        EXPECT_EQ(Stat("commands"), 1);
        Sleep(50);  // the reply behind the echo arrives, to be purged by the next request
        EXPECT_EQ(Read(reading.gate), std::make_pair(OK, reading.clean)) << "the next request is clean";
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

// A panel sending at half the line's speed: every character it sends is read as about two, and the first of
// them can never be a digit, a blank or a sign (the bits come in pairs), so no number is stored; a screen
// has no *** where the driver looks, so every annunciator reads as clear. All with result OK, at once.
TEST_F(LineFaults, AtHalfTheSpeedRepliesAreTakenButNoNumberIsStored) {
    Set(5, "t_oil", "133");
    Set(5, "ann1", "*-*---");
    for (const Reading& reading : READINGS) {
        SCOPED_TRACE(reading.gate);
        sim->Send("reset");
        Fault("wrong-settings");
        const auto [result, value] = Read(reading.gate);
        EXPECT_EQ(result, OK);
        EXPECT_EQ(value, reading.gate[2] == 'A' ? 63 : UNTOUCHED) << "clean: " << reading.clean;
        EXPECT_EQ(Stat("commands"), 1);
        Sleep(50);
    }
    EXPECT_TRUE(Logged().empty());
}

// At twice the speed a reply is read as about half as many characters: too few, so the driver tries again,
// and the clean second reply is stored.
TEST_F(LineFaults, AtTwiceTheSpeedAReplyIsTooShortAndTriedAgain) {
    Set(5, "t_oil", "133");
    Set(5, "ann1", "*-*---");
    for (const Reading& reading : READINGS) {
        SCOPED_TRACE(reading.gate);
        sim->Send("reset");
        Fault("wrong-settings 1 19200");
        EXPECT_EQ(Read(reading.gate), std::make_pair(OK, reading.clean));
        EXPECT_EQ(Stat("commands"), 2);
    }
    EXPECT_TRUE(Logged().empty());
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
    EXPECT_EQ(Stat("replies"), 2) << "the second attempt's own reply comes too, to be purged";
    Sleep(300);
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
    Sleep(300);
    EXPECT_EQ(Read("09T1").first, FAILED) << "quiet again";
}

}  // namespace
}  // namespace zorfr::test
