// What a command found out, before it is written as text or JSON; and the exit status it leads to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "tools/cli/options.h"
#include "tools/cli/session.h"
#include "tools/cli/settings.h"

namespace zorfr::cli {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_REJECTED = 1;
constexpr int EXIT_FAILED = 2;
constexpr int EXIT_USAGE = 64;

// The driver's results are the exit statuses, and failed is worse than rejected.
inline int Worst(int a, int32_t b) {
    return b > a ? static_cast<int>(b) : a;
}

std::string ResultName(int32_t result);  // ok, rejected, failed

struct WallTime {
    int year, month, day, hour, minute, second, millisecond;
    int utc_offset_minutes;
};

struct LineReport {
    std::string port;
    LineSettings line;
    int32_t timeout_ms;
};

struct InfoReport {
    std::string device_type;
    std::string banner;  // code page 437
    LineSettings defaults;
    std::string driver;
};

struct GateReading {
    Gate gate;
    GateValue value;
    // The driver takes a reply by its length; what the tool learns beyond that (the judgement of a trace)
    // can find a reply it accepted not well-formed. The reason, when so: shown as suspect, counted as failed.
    std::optional<std::string> suspect;
};

enum class Outcome { OK, SUSPECT, REJECTED, FAILED };
Outcome OutcomeOf(const GateReading& reading);
std::string OutcomeName(Outcome outcome);  // ok, suspect, rejected, failed
// The exit status a reading leads to: a suspect one is a failure.
int StatusOf(const GateReading& reading);

struct SetpointReport {
    int panel;
    Gate gate;
    BlockValue block;
};

struct WriteReport {
    Command command;  // START or STOP
    int panel;
    Gate gate;
    int32_t result;
};

struct ScanEntry {
    int panel;
    GateValue value;  // of the panel's slide valve position
};

struct ScanReport {
    LineReport line;
    int from;
    int to;
    std::vector<ScanEntry> panels;  // every panel tried, in order
    bool interrupted = false;
};

// A gate's running tally while polling.
struct PollGate {
    GateReading last;
    int ok = 0;
    int failed = 0;
};

// A command that could not do its work: bad usage (status 64), or a failure before it had results.
struct ErrorReport {
    Command command;   // NONE when the command line named none
    std::string what;  // one line
    int status;
    std::string gate;  // the address at fault, when the error is about one
};

// The settings a command would use, and where each comes from.
struct ConfigReport {
    LineInForce line;  // for every command but scan
    int32_t scan_timeout_ms;
    Setting<std::vector<std::string>> poll_gates;
    std::vector<ConfigFileUse> files;
};

struct PollRound {
    int round;
    WallTime time;
    std::vector<PollGate> gates;
    std::string last_message;  // the driver's latest log line, if any
};

}  // namespace zorfr::cli
