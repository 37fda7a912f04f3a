// Output for a log: one CSV row per poll round, its start time and each gate's value and status.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/report/report.h"

namespace zorfr::cli {

// time,05T2,05T2 status,...
std::string CsvHeader(const std::vector<PollGate>& gates);
// 2026-12-18T21:16:12.345+01:00,180,ok,... with no value where the round gave none.
std::string CsvRow(const PollRound& round);

}  // namespace zorfr::cli
