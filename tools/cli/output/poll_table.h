// poll's live table on a console, redrawn in place each round: a row per gate with its sparkline, the last
// good value kept (marked stale, with its age) while reads fail, and the whole table within the window so
// that its heading never scrolls away.
#pragma once

#include <string>

#include "tools/cli/report/report.h"

namespace zorfr::cli {

struct Room {
    int width;   // columns of the console window
    int height;  // its lines
};

// Fits the window: a row per gate while they fit, else the gates in short cells side by side, and what
// still does not fit counted on a line of its own.
std::string PollTable(const PollRound& round, const LineReport& line, Room room);

// "0.4 s", "12 s", "5 min", "3 h"
std::string AgeText(int64_t ms);

}  // namespace zorfr::cli
