// Builds the simulator a command line asks for: panels, value files, --set values, alarms, faults.
#pragma once

#include <memory>

#include "tools/sim/options.h"
#include "tools/sim/simulator.h"

namespace zorfr::sim {

Result<std::unique_ptr<Simulator>> BuildSimulator(const Config& config);

}  // namespace zorfr::sim
