// Output for people: aligned, with values in the panel's words.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/doctor/doctor.h"
#include "tools/cli/report/report.h"

namespace zorfr::cli {

std::string LineText(const LineSettings& line);  // 9600 baud, 8 data bits, even parity, 1 stop bit

std::string InfoText(const InfoReport& info);  // everything but the banner
std::string ReadingText(const GateReading& reading);
std::string ReadText(const std::vector<GateReading>& readings);
std::string SetpointText(const SetpointReport& report);
std::string WriteText(const WriteReport& report);
std::string ConfirmPrompt(Command command, int panel, const std::string& port);
std::string ErrorText(const ErrorReport& error);  // "zorfr-cli: what\n"
// When the driver's 10 ms ticks rounded the timeout set, a line saying what the line gets; else empty.
std::string TimeoutNotice(const LineReport& line);
std::string ConfigText(const ConfigReport& config);

// `first_pass`: one try per number on the tool's own port comes before the driver's reads.
std::string ScanHeading(const ScanReport& scan, bool first_pass = false);
std::string ScanFound(const ScanEntry& entry);
std::string ScanSummary(const ScanReport& scan);
// [#####.....] 3/6 panel 03, 1 found; fits `width` columns.
// `stage` names the pass when there are two ("first pass": `found` counts the numbers that answered it).
std::string ProgressBar(int done, int total, int panel, int found, int width, std::string_view stage = {});

// One line per round when the output is not a console: a header naming the gates, then a row per round,
// each cell within its column. poll repeats the header every ROWS_PER_HEADER rows, so that one is on every
// screenful of a pager or a log.
constexpr int ROWS_PER_HEADER = 23;
std::string PollHeader(const std::vector<PollGate>& gates);
std::string PollRow(const PollRound& round);

// doctor: what it examines, then a line per step with what to do, then the verdict.
std::string DoctorHeading(const LineReport& line, int panel);
// A step's line (and what to do), as each step ends; then the verdict.
std::string DoctorFindingText(const doctor::DoctorFinding& finding);
std::string DoctorVerdict(const doctor::DoctorReport& report, int panel);

}  // namespace zorfr::cli
