// What a command runs with (the driver's session, the console, the watch on the line) and the helpers the
// commands share: the line in force, its open and close, the judged reads and writes, and failures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/cli/command_line/options.h"
#include "tools/cli/commands/under_way.h"
#include "tools/cli/doctor/port_names.h"
#include "tools/cli/report/report.h"
#include "tools/common/console/terminal.h"
#include "tools/common/driver_log.h"
#include "tools/common/session.h"
#include "tools/judged_call/line_watch.h"
#include "tools/trace/sink.h"

namespace zorfr::cli {

using judged_call::LineWatch;

struct Context {
    const Options& options;
    Session& session;
    Terminal& terminal;
    DriverLog& log;
    std::string driver_path;
    LineWatch& watch;
    doctor::PortOpener open_port;  // the tool's own port; empty: none, and a port that fails says no more
    trace::TraceSink* trace = nullptr;  // where --trace goes; none without it
    UnderWay* under_way = nullptr;  // the driver's commands as they go out; none when the line is not seen
    doctor::PortOpener open_tap = nullptr;  // a port only listened on: it cannot be written
};

// Runs a command that needs the driver (see HelpOrVersion for the others); gives the exit status.
int RunCommand(Context& context);

// Shared by the commands.
namespace command {

// The line the command uses: its options over the driver's defaults.
LineReport LineOf(const Context& context);
// Opens the line; on failure reports it and gives false.
bool Open(Context& context, const LineReport& line, int& status);
// Closes the line; a port the driver could not close is a failure, reported here. Gives the status.
int Close(Context& context, const LineReport& line, int status);
// Parses each address with the driver; the first one it refuses is a usage error, reported here with what
// is wrong with it. `from` names where the addresses came from when not the command line ("site.ini line 6").
std::optional<std::vector<Gate>> ParseGates(Context& context, const std::vector<std::string>& addresses,
                                            const std::string& from = {});
// Poll's gates in force (its arguments, else a config file's [poll] gates), parsed as ParseGates does: what
// config shows, poll reads. None in force: an empty list.
std::optional<std::vector<Gate>> ParsePollGates(Context& context);
// The driver's calls as the commands make them: traced, judged when the line is seen, and not made once a
// stop was asked for (the result then says interrupted). `next` says whether the command sends more after
// this one (then a reply still owed is waited for first). A read that was the run's first on a line that was
// not quiet is made again once it is, the first reading kept beside the second.
GateReading ReadGate(Context& context, const Gate& gate, LineWatch::Next next = LineWatch::Next::MORE);
// After a read that followed `earlier` at once: the reading before, shown good, may be suspect after all by
// what this one's trace showed (a second reply of its shape behind the one it took).
void Revise(Context& context, GateReading& earlier);
void ReadSetpoints(Context& context, SetpointReport& report);
// A start or stop not cleanly acknowledged is followed, on a quiet line, by a read of the compressor's state.
void WriteGate(Context& context, WriteReport& report, uint16_t value);

// The port as the tool's own checks open it.
doctor::PortSettings PortOf(const LineReport& line);

// "zorfr-cli: what" on standard error and, for --json, a document saying so; gives the status.
int Fail(Context& context, int status, const std::string& what, const std::string& gate = {});

// Shows an error as Fail does, for callers without a context (the command line's errors).
void ReportError(Terminal& terminal, const ErrorReport& error, bool json,
                 const std::vector<std::string>& log);

}  // namespace command
}  // namespace zorfr::cli
