// What poll keeps of its rounds: each gate's tally for the table, every round for the trend.
#pragma once

#include <cstdint>
#include <string>

#include "tools/cli/report/report.h"

namespace zorfr::cli {

// A reading as poll shows and counts it: one whose reply the driver took without a value in it (a reply
// not understood) is suspect as well, and every suspect one is a failure (status 2).
Outcome RoundOutcome(const GateReading& reading);
int RoundStatus(const GateReading& reading);
std::string SuspectReason(const GateReading& reading);

// Counts a round's reading into the gate's tally: ok or failed (a suspect one is a failure), its last good
// value and the values of its sparkline.
void Count(PollGate& gate, const GateReading& reading, int64_t elapsed_ms);

// A gate has a trend when its values are quantities or states; annunciator masks and gates without a
// value have none.
bool HasTrend(const Gate& gate);

// Adds a finished round to the trend; its first round sets the trend's start.
void Append(PollTrend& trend, const PollRound& round);

}  // namespace zorfr::cli
