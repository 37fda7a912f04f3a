// The command line, and the value files it names.
#pragma once

#include <chrono>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/alarms.h"
#include "tools/sim/faults.h"
#include "tools/sim/line_settings.h"
#include "tools/sim/tap.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

struct Assignment {
    int panel;
    std::string field;
    std::string value;
    int line = 0;  // in a value file; 0 for --set
};

struct FaultOrder {
    int panel;
    Fault fault;
};

struct Config {
    bool help = false;
    std::string port;
    bool pty = false;             // the simulator opens a pty pair of its own instead of a port
    std::optional<int> wine_com;  // and links it as this COM port of the Wine prefix
    std::vector<int> panels{1};
    std::vector<std::string> value_files;
    std::vector<Assignment> assignments;  // applied after the value files
    std::vector<AlarmRule> alarms;
    std::string control;  // empty: none; "-": standard input
    bool trace = false;
    LineSettings line;
    bool pace = false;
    std::chrono::milliseconds response_delay{0};
    std::map<int, std::chrono::milliseconds> panel_delay;  // a think time of one panel's, on top
    std::vector<FaultOrder> faults;
    std::optional<double> random_rate;
    std::optional<LateRange> random_late;  // what a random late fault's lateness is drawn from
    std::uint32_t seed = 1;
    std::string pid_file;
    std::string replay;  // a capture whose panel side is played; empty: the panels answer
    bool loop = false;   // and started over after its last command
    TapMode tap = TapMode::NONE;  // ptys that carry the line's traffic to a listener
    std::optional<int> tap_com;   // links the first as this COM port of the Wine prefix, the second as the next
};

// args excludes the program name. Errors are one line naming what is wrong.
Result<Config> ParseOptions(const std::vector<std::string_view>& args);

// "1,5,12" or "1-3,7": sorted, without repeats.
Result<std::vector<int>> ParsePanelList(std::string_view text);
// "1-3,7" back from a sorted list.
std::string FormatPanelList(const std::vector<int>& panels);

// "5:t_suction=-12"
Result<Assignment> ParseAssignment(std::string_view text);
// "5:late:2:800"
Result<FaultOrder> ParseFaultOrder(std::string_view text);
// Lines "5 t_suction -12"; blank lines and # comments are skipped. Errors name the line.
Result<std::vector<Assignment>> ParseValuesText(std::string_view text);

std::string HelpText();

}  // namespace zorfr::sim
