// The whole road of a request: host records, ZorMain, the parser, the panel exchange, a real pty line, the
// panel simulator and back. The simulator plays panels 1, 5 and 7 and is steered through its control line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_recorder.h"
#include "tests/support/simulated_panels.h"

namespace zorfr::test {
namespace {

class EndToEnd : public SimulatedPanels {};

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
    Fault("silent 2");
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
    Fault("late 4 900");
    Set(5, "t_suction", "-17");
    Set(5, "p_suction", "44");
    GateValue t1{};
    EXPECT_EQ(host->Read("05T1", t1), FAILED);
    ASSERT_TRUE(BytesWaitFor(4 * 5)) << "four late replies of -017\\r";
    GateValue p1{};
    EXPECT_EQ(host->Read("05P1", p1), OK);
    EXPECT_EQ(p1.Single(), 44) << "the stale -017 must be discarded before the command";
}

TEST_F(EndToEnd, ShortPiecedAndGarbledRepliesNeverStoreAWrongValue) {
    Set(5, "t_oil", "133");
    struct Case {
        const char* fault;
        int32_t result;
        int16_t value;
        int left;  // bytes the read leaves on the line, for the next request to purge
    };
    // Seven bytes of junk before "133\r\n": the driver takes five, two of the junk and the reply are left.
    const Case cases[] = {{"short", OK, 133, 0}, {"pieces 1 40", OK, 133, 0}, {"garbage", OK, UNTOUCHED, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Fault(c.fault);
        EXPECT_EQ(Read("05T3"), std::make_pair(c.result, c.value));
        EXPECT_TRUE(BytesWaitFor(c.left));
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
