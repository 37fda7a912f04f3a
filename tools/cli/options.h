// The command line: one command, its arguments, and options anywhere before or after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/result.h"

namespace zorfr::cli {

enum class Command { NONE, HELP, INFO, READ, SETPOINTS, START, STOP, POLL, SCAN };

constexpr int32_t DEFAULT_TIMEOUT_MS = 1000;
// A silent panel costs four reply timeouts, so a scan waits less for each.
constexpr int32_t DEFAULT_SCAN_TIMEOUT_MS = 150;
constexpr int32_t DEFAULT_INTERVAL_MS = 1000;

// Line settings given on the command line; the rest come from the driver's defaults.
struct LineChoice {
    std::string port;  // as the driver's device field takes it; empty when not given
    std::optional<uint16_t> baud;
    std::optional<uint16_t> data_bits;
    std::optional<uint16_t> parity;     // DCB code
    std::optional<uint16_t> stop_bits;  // DCB code
    std::optional<int32_t> timeout_ms;
};

struct Options {
    Command command = Command::NONE;
    bool help = false;
    bool version = false;
    bool json = false;
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
    std::string driver;  // empty: the zorfr.dll next to the program
    LineChoice line;
    std::vector<std::string> gates;  // read, poll
    int panel = 0;                   // setpoints, start, stop
    Command help_topic = Command::NONE;
    int32_t interval_ms = DEFAULT_INTERVAL_MS;
    std::optional<int32_t> count;  // poll rounds; none: until Ctrl-C
    int from = 1;
    int to = 99;
};

// args excludes the program name. env_port is $ZORFR_PORT (empty when unset): the port when -p is not given.
Result<Options> ParseCommandLine(const std::vector<std::string_view>& args, std::string_view env_port = {});

std::string_view CommandName(Command command);
// The reply timeout the command uses: -t, or its default.
int32_t TimeoutMs(const Options& options);
// Ticks of 10 ms, as the driver takes them, rounded up.
int32_t TimeoutTicks(int32_t milliseconds);

}  // namespace zorfr::cli
