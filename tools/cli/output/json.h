// Output for scripts: one JSON document per command, one per round for poll, each on one line. Values carry
// their meaning next to the number; "log" holds the driver's messages of that command or round.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/doctor/doctor.h"
#include "tools/cli/report/report.h"

namespace zorfr::cli {

std::string InfoJson(const InfoReport& info);
std::string ReadJson(const LineReport& line, const std::vector<GateReading>& readings, int status,
                     const std::vector<std::string>& log);
std::string SetpointJson(const SetpointReport& report, int status, const std::vector<std::string>& log);
std::string WriteJson(const WriteReport& report, int status, const std::vector<std::string>& log);
std::string ScanJson(const ScanReport& scan, int status, const std::vector<std::string>& log);
std::string PollJson(const PollRound& round, int status, const std::vector<std::string>& log);
std::string ErrorJson(const ErrorReport& error, const std::vector<std::string>& log);
std::string DoctorJson(const LineReport& line, int panel, const doctor::DoctorReport& report, int status,
                       const std::vector<std::string>& log);
std::string ConfigJson(const ConfigReport& config, const std::vector<std::string>& log);

}  // namespace zorfr::cli
