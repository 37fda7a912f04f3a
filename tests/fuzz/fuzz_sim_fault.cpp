// zorfr-sim's fault orders: any words read as --fault values ("5:late:2:800"), the faults queued
// on the panels they name, and the panels then read, started and stopped round after round. A faulty reply
// stays bounded (no fault may make the simulator build replies of gigabytes); a reply without a fault is
// whole and says what the panel holds; an error is one line.
// Input: the orders, separated by NUL bytes or line ends.
#include <string>
#include <vector>

#include "panel/commands.h"
#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tests/support/fuzz/sim_check.h"
#include "tools/sim/options.h"

namespace {

using zorfr::fuzz::Check;
using zorfr::fuzz::OneLine;

const std::vector<int> PANELS = {1, 2, 50, 99};

// The panel's start or stop, as the driver sends it: a reply without a fault is whole.
void StartStop(zorfr::sim::Simulator& simulator, int panel, bool start) {
    zorfr::fuzz::Exchange(simulator, zorfr::BuildStartStopCommand(panel, start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorfr::fuzz::FakeClock clock;
    zorfr::sim::Simulator simulator(PANELS, 3, clock.Function());
    for (const std::string& word : zorfr::fuzz::Words(zorfr::fuzz::Text(data, size))) {
        const zorfr::sim::Result<zorfr::sim::FaultOrder> order = zorfr::sim::ParseFaultOrder(word);
        if (!order) {
            Check(OneLine(order.error()));
            continue;
        }
        if (const zorfr::sim::Refusal refusal = simulator.AddFault(order->panel, order->fault)) {
            Check(OneLine(*refusal));
        }
    }
    for (int round = 0; round < 3; ++round) {
        zorfr::fuzz::CheckEveryGate(simulator);
        for (const int panel : PANELS) {
            StartStop(simulator, panel, round % 2 == 1);
        }
        clock.Advance(std::chrono::milliseconds(700));
    }
    return 0;
}
