// Output for people, after the poll: the trend of every quantity and state polled as an SVG picture, one
// small chart per gate on a shared time axis. Written by the tool itself, it opens in any browser.
#pragma once

#include <string>

#include "tools/cli/report/report.h"

namespace zorfr::cli {

// Each gate's line is drawn in the chart's own coordinates: its points are (seconds since the first
// round, value), placed by the polyline's transform, so the picture holds the values polled as they were.
// A round without a good value breaks the line and is marked (failed or suspect), and so do the rounds a
// slow one ran past, in which no gate was read; states are step lines
// with their meanings on the axis. Lines of very long polls keep each stretch's lowest and highest value.
std::string TrendSvg(const PollTrend& trend);

}  // namespace zorfr::cli
