// Times as the outputs write them.
#pragma once

#include <string>

#include "tools/cli/report/report.h"

namespace zorfr::cli {

std::string TextTime(const WallTime& time);  // 2024-05-01 12:00:00.123
std::string IsoTime(const WallTime& time);   // 2024-05-01T12:00:00.123+02:00

}  // namespace zorfr::cli
