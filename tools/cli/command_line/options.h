// What the command line asks for: one command, the settings in force, and the options of the tool and of
// each command (definitions.cpp and each command's own file define them with CLI11).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/command_line/shared_names.h"
#include "tools/common/settings.h"

namespace zorfr::cli {

enum class Command { NONE, HELP, INFO, CONFIG, READ, SETPOINTS, START, STOP, POLL, SCAN, DOCTOR, LISTEN };

using tools::DEFAULT_TIMEOUT_MS;
// A silent panel costs four reply timeouts, so a scan waits less for each.
constexpr int32_t DEFAULT_SCAN_TIMEOUT_MS = 150;
constexpr int32_t DEFAULT_PERIOD_MS = 1000;

// How results are shown, for every command.
struct OutputOptions {
    bool json = false;
    bool quiet = false;    // none of the driver's messages on standard error
    bool verbose = false;  // all of them, also its success messages and those scan hides
};

// The driver's line traffic, as it happens: --trace (standard error) or --trace-file FILE.
struct TraceOptions {
    bool on = false;
    std::string file;  // empty: standard error
    std::string capture;  // a pcapng file of the line's traffic; empty: none
};

// A config file looked at: zorfr-cli.ini beside the program (read when it is there) or --config FILE.
struct ConfigFileUse {
    std::string path;
    Source source;
    bool read;
};

// The options of one command each; a new command's options get a struct here.
struct ReadOptions {
    std::vector<std::string> gates;
};
struct PanelOptions {  // setpoints, start, stop, doctor
    int panel = 0;
    bool yes = false;  // start, stop: send without asking
};
struct PollOptions {                        // its gates are a setting, since a config file may give them
    int32_t period_ms = DEFAULT_PERIOD_MS;  // a round starts every period; 0: back to back
    std::optional<int32_t> count;           // none: until Ctrl-C
    std::string csv;                        // the log's path, "-" for standard output; empty: none
    std::string plot;                       // the trend's SVG; empty: none
};
struct ScanOptions {
    int from = 1;
    int to = 99;
};

struct ListenOptions {
    std::string host_side;   // the port on the pair the host sends on
    std::string panel_side;  // the port on the pair the panels answer on
    std::optional<int32_t> seconds;  // none: until Ctrl-C
    std::optional<int32_t> idle_end_ms;  // stop once the line has been quiet this long after traffic
};

struct Options {
    Command command = Command::NONE;
    bool help = false;
    bool version = false;
    Command help_topic = Command::NONE;  // help COMMAND
    OutputOptions output;
    TraceOptions trace;
    std::string driver;                      // empty: the zorfr.dll next to the program
    std::optional<int32_t> late_horizon_ms;  // --late-horizon; none: DefaultHorizonMs
    Settings settings;                       // in force: files, environment and command line over each other
    std::vector<ConfigFileUse> config_files;

    ReadOptions read;
    PanelOptions panel;
    PollOptions poll;
    ScanOptions scan;
    ListenOptions listen;
};

std::string_view CommandName(Command command);  // "zorfr-cli" for NONE
// The reply timeout the command uses when none is set: its own default.
int32_t DefaultTimeoutMs(Command command);

}  // namespace zorfr::cli
