// The bench's table: one line per figure with its median, p10, p90, limit and ratio.
#pragma once

#include <string>

#include "tests/bench/summary.h"

namespace zorfr::bench {

void PrintTitle(int runs, int silent_runs);
// A section's heading: what its limit is.
void PrintSection(const std::string& heading);
// ratio = median / limit; `note` follows on the same line.
void PrintFigure(const char* label, const Summary& measured, double limit, const std::string& note);
// A number for a note, with the given decimals.
std::string Ms(double value, int decimals = 2);

}  // namespace zorfr::bench
