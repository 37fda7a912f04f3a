// Builds the simulator a command line asks for: panels, value files, --set values, alarms, faults.
#pragma once

#include <memory>

#include "tools/sim/options.h"
#include "tools/sim/simulator.h"

namespace zorfr::sim {

// `clock` gives the time values move by (a test's own clock in place of the steady clock).
Result<std::unique_ptr<Simulator>> BuildSimulator(
    const Config& config, std::function<Simulator::Clock::time_point()> clock = Simulator::Clock::now);

}  // namespace zorfr::sim
