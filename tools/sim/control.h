// The control protocol: one text command per line, one answer line starting OK or ERR <reason>.
#pragma once

#include <string>
#include <string_view>

#include "tools/sim/simulator.h"

namespace zorfr::sim {

// Nothing for a blank line; otherwise the answer, without a line end.
std::optional<std::string> RunControlCommand(Simulator& simulator, std::string_view line);

// Lines for --help.
std::string ControlHelp();

}  // namespace zorfr::sim
