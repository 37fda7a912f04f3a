#include "tests/support/simulated_panels.h"

#include "tests/support/host_codes.h"
#include "tests/support/host_records.h"
#include "tests/support/lines.h"
#include "tests/support/log_recorder.h"
#include "tests/support/wait_until.h"

namespace zorfr::test {
namespace {

// WaitUntil's deadline of 10 seconds as the plain 10000 ms that the probe's int parameters take.
constexpr int ARRIVAL_MS = static_cast<int>(std::chrono::milliseconds(EVENT_DEADLINE).count());
constexpr char SETTLE_AMPS[] = "246";

}  // namespace

// Static because gtest makes a new fixture object for each test, while the connection has to
// outlast them.
std::unique_ptr<SimControl> SimulatedPanels::sim;
std::unique_ptr<DriverHost> SimulatedPanels::host;
std::unique_ptr<LineProbe> SimulatedPanels::probe;
int32_t SimulatedPanels::opened = -1;

void SimulatedPanels::SetUpTestSuite() {
    sim = std::make_unique<SimControl>("ZORFR_LINE2_COM");
    host = std::make_unique<DriverHost>();
    // Only kept here; SetUp asserts it, so each test names the failed open instead of running
    // without a connection.
    opened = host->Open(LineVariable(1, "COM"), TIMEOUT_TICKS, PANEL_LINE);
    probe = std::make_unique<LineProbe>(LineVariable(1, "COM"));
}

void SimulatedPanels::TearDownTestSuite() {
    // Taken down in the reverse of the order in which they were set up.
    probe.reset();
    host->Shutdown();
    host.reset();
    sim.reset();
}

void SimulatedPanels::SetUp() {
    ASSERT_TRUE(LinesAreUp(2));
    ASSERT_TRUE(sim->ready()) << "the simulator does not answer on its control line";
    ASSERT_EQ(opened, OK) << "the driver could not open " << LineVariable(1, "COM");
    ASSERT_TRUE(probe->ready()) << "no second handle on " << LineVariable(1, "COM");
    for (const char* panel : {"1", "5", "7"}) {
        sim->Send(std::string("clear ") + panel);
    }
    Set(5, "mode", "R");
    Set(5, "state", "R");
    sim->Send("reset");
    ClearLog();
}

void SimulatedPanels::Set(int panel, const std::string& field, const std::string& value) {
    ASSERT_EQ(sim->Send("set " + std::to_string(panel) + " " + field + " " + value), "OK") << field;
}

void SimulatedPanels::Fault(const std::string& fault) {
    ASSERT_EQ(sim->Send("fault 5 " + fault), "OK") << fault;
}

int SimulatedPanels::Stat(const std::string& key) {
    // The leading "0" turns a missing key into 0 instead of an exception from stoi; "12" becomes
    // "012", which stoi reads as decimal 12.
    return std::stoi("0" + sim->Field("stats", key));
}

std::pair<int32_t, int16_t> SimulatedPanels::Read(const std::string& gate) {
    GateValue value{};
    // Marks the buffer beforehand, so a read that stores 0 can be told from one that stores
    // nothing.
    value.SetSingle(UNTOUCHED);
    const int32_t result = host->Read(gate, value);
    return {result, value.Single()};
}

::testing::AssertionResult SimulatedPanels::BytesWaitFor(int bytes) {
    const int seen = probe->WaitFor(bytes, ARRIVAL_MS);
    if (seen == bytes) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << seen << " bytes waiting on the line, not " << bytes;
}

::testing::AssertionResult SimulatedPanels::Settle() {
    // Fixes the amps first, so that the reply to wait for is known exactly: "246" and CR LF.
    if (sim->Send(std::string("set 7 amps ") + SETTLE_AMPS) != "OK") {
        return ::testing::AssertionFailure() << "the simulator refused panel 7's amps";
    }
    if (!probe->SettleThrough("#07A", std::string(SETTLE_AMPS) + "\r\n", ARRIVAL_MS)) {
        return ::testing::AssertionFailure() << "panel 7 did not answer beside the driver";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zorfr::test
