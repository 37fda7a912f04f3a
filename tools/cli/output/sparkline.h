// A gate's latest values as a line of block characters, for the live table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/report/gate_kinds.h"

namespace zorfr::cli {

// One character per round, oldest first: the eight heights of U+2581..U+2588 scaled to the values' own
// range (a state's to its words, so a height always means the same state), a middle dot for a round
// without a good value. A flat quantity sits in the middle.
std::string Sparkline(const GateKind& kind, const std::vector<std::optional<int16_t>>& values);

// The range a quantity's sparkline spans, to stand beside it: "150..152", "34" when flat; empty for a
// state (its heights are its words) and when no value is good. Without it a change of 2 degrees would
// look like a swing.
std::string SparkRange(const GateKind& kind, const std::vector<std::optional<int16_t>>& values);

}  // namespace zorfr::cli
