// Serves the control channel: reads lines (LF or CR LF ended) and answers each through `answer`.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "tools/sim/console.h"
#include "tools/sim/port.h"
#include "tools/sim/simulator.h"

namespace zorfr::sim {

// Runs until stop() is true or the channel closes; gives the reason when it closed.
Refusal RunControl(Port& port, const std::function<void(const std::string&)>& answer, Simulator& simulator,
                   std::mutex& simulator_mutex, Console& console, const std::function<bool()>& stop);

}  // namespace zorfr::sim
