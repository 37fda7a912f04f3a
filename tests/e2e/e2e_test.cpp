// The whole road of a request: host records, ZorMain, the parser, the panel exchange, a real pty line, the
// panel simulator and back. The simulator plays panels 1, 5 and 7 and is steered through its control line.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/driver_host.h"
#include "tests/support/lines.h"
#include "tests/support/log_recorder.h"
#include "tests/support/sim_control.h"

namespace zorfr::test {
namespace {

constexpr int32_t TIMEOUT_TICKS = 20;  // 200 ms: keeps the silent-panel cases short

class EndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim = std::make_unique<SimControl>("ZORFR_LINE2_COM");
        host = std::make_unique<DriverHost>();
        opened = host->Open(LineVariable(1, "COM"), TIMEOUT_TICKS, PANEL_LINE);
    }
    static void TearDownTestSuite() {
        host->Shutdown();
        host.reset();
        sim.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(LinesAreUp(2));
        ASSERT_TRUE(sim->ready()) << "the simulator does not answer on its control line";
        ASSERT_EQ(opened, OK) << "the driver could not open " << LineVariable(1, "COM");
        for (const char* panel : {"1", "5", "7"}) {
            sim->Send(std::string("clear ") + panel);
        }
        Set(5, "mode", "R");
        sim->Send("reset");
        ClearLog();
    }
    static void Set(int panel, const std::string& field, const std::string& value) {
        ASSERT_EQ(sim->Send("set " + std::to_string(panel) + " " + field + " " + value), "OK") << field;
    }
    static int Stat(const std::string& key) { return std::stoi("0" + sim->Field("stats", key)); }

    static std::unique_ptr<SimControl> sim;
    static std::unique_ptr<DriverHost> host;
    static int32_t opened;
};

std::unique_ptr<SimControl> EndToEnd::sim;
std::unique_ptr<DriverHost> EndToEnd::host;
int32_t EndToEnd::opened = -1;

struct GateCase {
    const char* gate;
    const char* field;
    const char* set;
    const char* command;
    int16_t value;
};

const GateCase GATE_CASES[] = {
    {"05I1", "slide", "75", "#05I", 75},        {"05i2", "slide_mode", "A", "#05I", 1},
    {"05I3", "state", "D", "#05I", 2},          {"05I4", "mode", "M", "#05I", 1},
    {"05I5", "alarm", "C", "#05I", 2},          {"05I6", "amps", "123", "#05A", 123},
    {"05P1", "p_suction", "41", "#05PS", 41},   {"05P2", "p_discharge", "180", "#05PD", 180},
    {"05P3", "p_oil", "62", "#05PO", 62},       {"05P4", "p_filter", "7", "#05PF", 7},
    {"05T1", "t_suction", "-12", "#05TS", -12}, {"05t2", "t_discharge", "185", "#05TD", 185},
    {"05T3", "t_oil", "130", "#05TO", 130},     {"05T4", "t_separator", "140", "#05TP", 140},
    {"05A1", "ann1", "*-*-*-", "#05DA1", 0x2A}, {"05A4", "ann4", "------", "#05DA4", 3},
    {"07T1", "t_suction", "25", "#07TS", 25},
};

TEST_F(EndToEnd, EachGateKindSendsItsCommandAndStoresThePanelsValue) {
    for (const GateCase& c : GATE_CASES) {
        SCOPED_TRACE(c.gate);
        const int panel = (c.gate[0] - '0') * 10 + (c.gate[1] - '0');
        Set(panel, c.field, c.set);
        GateValue value{};
        EXPECT_EQ(host->Read(c.gate, value), OK);
        EXPECT_EQ(value.Single(), c.value);
        EXPECT_EQ(sim->Send("last " + std::to_string(panel)), std::string("OK ") + c.command);
        Set(5, "mode", "R");
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(EndToEnd, TheSetPointBlockArrivesInOneExchange) {
    const char* points[9] = {"120", "35", "-7", "1500", "-200", "60", "90", "5", "45"};
    for (int k = 0; k < 9; ++k) {
        Set(5, "sp" + std::to_string(k + 1), points[k]);
    }
    GateValue value{};
    EXPECT_EQ(host->ReadBlock("05S1", value), OK);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(value.Block(k), std::stoi(points[k])) << "set point " << k + 1;
    }
    EXPECT_EQ(sim->Send("last 5"), "OK #05DS");
    EXPECT_EQ(Stat("commands"), 1);
}

TEST_F(EndToEnd, StartAndStopChangeThePanelsState) {
    Set(5, "state", "O");
    EXPECT_EQ(host->Write("05R", 1), OK);
    EXPECT_EQ(sim->Field("state 5", "running"), "1");
    EXPECT_EQ(host->Write("05r", 0), OK);
    EXPECT_EQ(sim->Field("state 5", "running"), "0");
    EXPECT_EQ(Stat("starts"), 1);
    EXPECT_EQ(Stat("stops"), 1);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(EndToEnd, APanelOutOfRemoteModeRefusesAStartOnce) {
    Set(5, "mode", "M");
    Set(5, "state", "O");
    EXPECT_EQ(host->Write("05R", 1), REJECTED);
    EXPECT_EQ(Logged(), Lines{"DIVAV: Write failed. GAS=05R rc = 1"});
    EXPECT_EQ(sim->Field("state 5", "running"), "0");
    EXPECT_EQ(Stat("commands"), 1) << "a refused start is not sent again";
}

TEST_F(EndToEnd, AReplyOnlyOnTheThirdAttemptSucceeds) {
    ASSERT_EQ(sim->Send("fault 5 silent 2"), "OK");
    Set(5, "p_oil", "55");
    GateValue value{};
    EXPECT_EQ(host->Read("05P3", value), OK);
    EXPECT_EQ(value.Single(), 55);
    EXPECT_EQ(Stat("commands"), 3);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(EndToEnd, ASilentPanelFailsAfterFourAttempts) {
    GateValue value{};
    value.SetSingle(999);
    EXPECT_EQ(host->Read("09T1", value), FAILED);  // panel 9 is not on the line
    EXPECT_EQ(value.Single(), 999);
    EXPECT_EQ(Stat("ignored"), 4);
    EXPECT_EQ(Logged(), Lines{"DIVAV: Read Failed. GAS = 09T1 rc = 2"});
}

TEST_F(EndToEnd, ALateReplyIsNotTakenForTheNextRequestsReply) {
    // Every attempt at T1 is answered after the whole request has given up (4 x 200 ms); the answers queue
    // behind each other in the simulator and have all arrived before the next request starts.
    ASSERT_EQ(sim->Send("fault 5 late 4 900"), "OK");
    Set(5, "t_suction", "-17");
    Set(5, "p_suction", "44");
    GateValue t1{};
    EXPECT_EQ(host->Read("05T1", t1), FAILED);
    Sleep(3500);
    GateValue p1{};
    EXPECT_EQ(host->Read("05P1", p1), OK);
    EXPECT_EQ(p1.Single(), 44) << "the stale -017 must be discarded before the command";
}

TEST_F(EndToEnd, ShortPiecedAndGarbledRepliesNeverStoreAWrongValue) {
    Set(5, "t_oil", "133");
    struct Case {
        const char* fault;
        int32_t result;
        int16_t value;  // 1 = the old value stays
    };
    const Case cases[] = {{"short", OK, 133}, {"pieces 1 40", OK, 133}, {"garbage", OK, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(sim->Send(std::string("fault 5 ") + c.fault), "OK");
        GateValue value{};
        value.SetSingle(1);
        EXPECT_EQ(host->Read("05T3", value), c.result);
        EXPECT_EQ(value.Single(), c.value);
        Sleep(300);  // let the rest of a garbled reply arrive, to be purged by the next request
    }
}

TEST_F(EndToEnd, StartStopAndSetPointGatesAreNotReadSingly) {
    for (const char* gate : {"05R", "05S1"}) {
        GateValue value{};
        EXPECT_EQ(host->Read(gate, value), REJECTED);
    }
    EXPECT_EQ(Stat("commands"), 0) << "nothing may reach the line";
    EXPECT_EQ(Logged(),
              (Lines{"DIVAV: No Single read for Start/Stop gates", "DIVAV: Read Failed. GAS = 05R rc = 1",
                     "DIVAV: No Single read for Set Points", "DIVAV: Read Failed. GAS = 05S1 rc = 1"}));
}

}  // namespace
}  // namespace zorfr::test
