// Thousands of opens, reopens, reconfigures and closes, on the null device and on pty lines, some of them
// over a port that is already open and some failing: the process must end with the handles it started with.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/support/driver_host.h"
#include "tests/support/handles.h"
#include "tests/support/lines.h"

namespace zorfr::test {
namespace {

enum class Device { NONE, NUL, NUL_LOWER_CASE, MISSING, LINE1, LINE2 };

struct Step {
    int32_t function;
    Device device;  // for an open or a reconfigure
    int32_t result;
};

// A second open of a COM port the connection holds: Windows refuses it (share mode 0) and the connection
// keeps its port; Wine opens the device twice and the connection moves to the new handle, closing the old.
// Either way one handle stays open.
constexpr int32_t IN_USE = -1;

// "nul" is another name to a reconfigure, so it closes the port first; and being not exactly "NUL" it
// gets a line set-up, which the null device refuses: that open fails and must let its handle go.
const Step NUL_CYCLE[] = {
    {OPEN, Device::NUL, OK},         {OPEN, Device::NUL, OK},
    {CONNECT, Device::NONE, OK},     {RECONFIGURE, Device::NUL_LOWER_CASE, FAILED},
    {CONNECT, Device::NONE, FAILED}, {RECONFIGURE, Device::NUL, OK},
    {OPEN, Device::MISSING, FAILED}, {DISCONNECT, Device::NONE, OK},
    {CONNECT, Device::NONE, OK},     {SHUTDOWN, Device::NONE, OK},
    {SHUTDOWN, Device::NONE, OK},
};

// A reconfigure to the device the connection holds reopens it without closing it first.
const Step LINE_CYCLE[] = {
    {OPEN, Device::LINE1, OK},        {OPEN, Device::LINE1, IN_USE},
    {RECONFIGURE, Device::LINE2, OK}, {RECONFIGURE, Device::LINE2, IN_USE},
    {OPEN, Device::MISSING, FAILED},  {RECONFIGURE, Device::LINE1, OK},
    {DISCONNECT, Device::NONE, OK},   {CONNECT, Device::NONE, OK},
    {SHUTDOWN, Device::NONE, OK},     {DISCONNECT, Device::NONE, OK},
};

constexpr int NUL_CYCLES = 2000;
constexpr int LINE_CYCLES = 1000;

std::string NameOf(Device device) {
    switch (device) {
        case Device::NUL:
            return "NUL";
        case Device::NUL_LOWER_CASE:
            return "nul";
        case Device::MISSING:
            return "COM251";
        case Device::LINE1:
            return LineVariable(1, "COM");
        case Device::LINE2:
            return LineVariable(2, "COM");
        case Device::NONE:
            break;
    }
    return "";
}

class Cycles {
  public:
    // False, with the test failed, at the first step that gives another result.
    template <size_t N>
    bool Run(const Step (&cycle)[N]) {
        for (const Step& step : cycle) {
            if (!RunStep(step)) {
                return false;
            }
        }
        return true;
    }
    bool PortOpen() const { return IsOpenHandle(host_.Handle()); }

  private:
    bool RunStep(const Step& step);
    bool InUseOutcome(int32_t result, HANDLE before) const;
    // Reopening a pty with the settings it already has can fail, so every open asks for another baud.
    uint16_t NextBaud() { return baud_ = baud_ == 9600 ? 19200 : 9600; }

    DriverHost host_;
    uint16_t baud_ = 9600;
};

bool Cycles::RunStep(const Step& step) {
    const std::string device = NameOf(step.device);
    std::optional<Guarded> params;
    if (step.function == OPEN) {
        params.emplace(OpenRecord(device, 1, 5, {NextBaud()}));
    } else if (step.function == RECONFIGURE) {
        params.emplace(ReconfigureRecord(device, 5, {NextBaud()}));
    }
    const HANDLE before = host_.Handle();
    const int32_t result = host_.Run(step.function, {params ? &*params : nullptr}).result;
    const bool expected = step.result == IN_USE ? InUseOutcome(result, before) : result == step.result;
    EXPECT_TRUE(expected) << "function " << step.function << " on '" << device << "' gave " << result;
    return expected && !::testing::Test::HasFailure();
}

bool Cycles::InUseOutcome(int32_t result, HANDLE before) const {
    const HANDLE after = host_.Handle();
    const bool refused = result == FAILED && after == before && IsOpenHandle(before);
    const bool replaced = result == OK && after != before && IsOpenHandle(after) && !IsOpenHandle(before);
    return refused || replaced;
}

// One cycle first, so whatever the system sets up on first use is not counted as the driver's.
template <size_t N>
void ExpectNoLeak(const char* what, const Step (&cycle)[N], int cycles) {
    Cycles driver;
    ASSERT_TRUE(driver.Run(cycle));
    const int before = OpenHandleCount();
    const Step open = cycle[0];
    ASSERT_TRUE(driver.Run({open}));
    const int with_port = OpenHandleCount();
    for (int i = 1; i < cycles; ++i) {
        ASSERT_TRUE(driver.Run(cycle)) << "cycle " << i;
    }
    ASSERT_FALSE(driver.PortOpen());
    const int after = OpenHandleCount();
    std::printf("%s: %d cycles of %zu requests; handles %d before, %d with a port open, %d after\n", what,
                cycles, N, before, with_port, after);
    EXPECT_EQ(with_port, before + 1) << "the count does not see the port";
    EXPECT_EQ(after, before);
}

TEST(NoLeak, OnTheNullDevice) {
    ExpectNoLeak("null device", NUL_CYCLE, NUL_CYCLES);
}

TEST(NoLeak, OnTwoLines) {
    ASSERT_TRUE(LinesAreUp(2));
    ExpectNoLeak("two lines", LINE_CYCLE, LINE_CYCLES);
}

}  // namespace
}  // namespace zorfr::test
