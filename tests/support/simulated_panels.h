// The fixture of the tests that take the driver's whole road against the panel simulator: the real driver
// on line 1 of with_line.sh at 9600 8E1 with a 200 ms reply timeout, one connection for the whole suite, and
// the simulator at the line's far end playing panels 1, 5 and 7, steered through line 2. Each test starts
// with no faults queued, panel 5 running in remote mode, the simulator's counters at zero and an empty log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "tests/support/driver_host.h"
#include "tests/support/line_probe.h"
#include "tests/support/sim_control.h"

namespace zorfr::test {

class SimulatedPanels : public ::testing::Test {
  protected:
    static constexpr int32_t TIMEOUT_TICKS = 20;  // 200 ms: keeps the silent-panel cases short
    // In the value buffer before a read: still there when nothing is stored.
    static constexpr int16_t UNTOUCHED = 1;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static void Set(int panel, const std::string& field, const std::string& value);
    // Queues a fault for panel 5.
    static void Fault(const std::string& fault);
    static int Stat(const std::string& key);
    // The read's result and what is in the value buffer afterwards.
    static std::pair<int32_t, int16_t> Read(const std::string& gate);
    // Waits until `bytes` wait on the driver's line (what the driver's next purge must discard); false, with
    // the count seen, when they did not come.
    static ::testing::AssertionResult BytesWaitFor(int bytes);
    // Takes everything a request left on the line off it, however many bytes that is: the far end is asked
    // for panel 7's amps from beside the driver, and what comes is read through that reply. The simulator's
    // counters count that command too.
    static ::testing::AssertionResult Settle();

    static std::unique_ptr<SimControl> sim;
    static std::unique_ptr<DriverHost> host;
    static std::unique_ptr<LineProbe> probe;
    static int32_t opened;
};

}  // namespace zorfr::test
