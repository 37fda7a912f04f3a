// zorfr-cli: the driver on one command line, for field engineers and scripts.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/command_line/parse.h"
#include "tools/cli/commands/help_text.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/commands/table.h"
#include "tools/cli/listen/trace_capture.h"
#include "tools/common/console/terminal_win32.h"
#include "tools/common/direct_port_win32.h"
#include "tools/common/driver_loader.h"
#include "tools/interposer/interposer.h"
#include "tools/trace/recorder.h"

namespace zorfr::cli {
namespace {

using judged_call::LineWatch;
using tools::OpenWin32Port;
using tools::WindowsTerminal;

constexpr char SITE_FILE[] = "zorfr-cli.ini";
// A stoppable reply read waits this long at a time: how soon a Ctrl-C ends a request.
constexpr uint32_t READ_SLICE_MS = 50;

Environment TheEnvironment() {
    const char* port = std::getenv("ZORFR_PORT");
    return {port != nullptr ? port : "", ProgramFolder() + SITE_FILE};
}

Shown ShownOf(const OutputOptions& output) {
    return output.quiet ? Shown::NONE : output.verbose ? Shown::ALL : Shown::FAILURES;
}

// Where --trace and --trace-file send the trace; none without them.
Result<std::unique_ptr<trace::TraceSink>> TraceSinkOf(const TraceOptions& options, Terminal& terminal) {
    if (!options.on) {
        return std::unique_ptr<trace::TraceSink>();
    }
    if (options.file.empty()) {
        return std::unique_ptr<trace::TraceSink>(std::make_unique<trace::FunctionSink>(
            [&terminal](std::string_view line) { terminal.Err(line); }));
    }
    Result<std::unique_ptr<trace::FileSink>> file = trace::FileSink::Open(options.file);
    if (!file) {
        return Failure{file.error()};
    }
    return std::unique_ptr<trace::TraceSink>(std::move(*file));
}

// The driver's line seen by the tool: its serial imports interposed, always (the judgement of readings and a
// Ctrl-C's quick stop need them), the trace printed only when asked for.
struct LineView {
    std::unique_ptr<trace::TraceSink> sink;
    trace::Recorder recorder;
    std::unique_ptr<listen::TraceCapture> capture;       // --capture: the recorder's events into a file too
    UnderWay under_way;                                  // hears each event first, then passes it on
    std::unique_ptr<interposer::Interposer> interposer;  // goes first: its hooks call the recorder
    LineWatch watch;
    std::string refusal;  // why the line cannot be watched

    LineView(std::unique_ptr<trace::TraceSink> trace_sink, void* module, const Terminal& terminal,
             const std::string& capture_path)
        : sink(std::move(trace_sink)),
          recorder([this] { return interposer ? interposer->Now() : 0.0; }, sink.get()),
          under_way(recorder) {
        if (!capture_path.empty()) {
            capture = std::make_unique<listen::TraceCapture>(recorder, capture_path);
            under_way.PassTo(*capture);
        }
        Result<std::unique_ptr<interposer::Interposer>> installed =
            interposer::Interpose(module, under_way, {terminal.StopFlag(), READ_SLICE_MS});
        if (installed) {
            interposer = std::move(*installed);
        } else {
            refusal = installed.error();
        }
        watch = LineWatch(recorder, interposer.get());
    }
};

// When the port is what is missing: the ones to choose from.
std::string PortsOfThisPc(const ParsedArguments& parsed) {
    if (!parsed.needs_port) {
        return "";
    }
    const std::vector<std::string> ports = tools::SerialPortNames();
    std::string names;
    for (const std::string& port : ports) {
        names += (names.empty() ? "" : " ") + port;
    }
    return names.empty() ? "; this PC has no serial port" : "; this PC's serial ports: " + names;
}

int Run(const std::vector<std::string_view>& args) {
    WindowsTerminal terminal;
    const ParsedArguments parsed = ParseCommandLine(args, CommandTable(), TheEnvironment());
    const Options& options = parsed.options;
    if (parsed.error) {
        command::ReportError(terminal,
                             {options.command, *parsed.error + PortsOfThisPc(parsed), EXIT_USAGE, {}},
                             options.output.json, {});
        return EXIT_USAGE;
    }
    if (const std::optional<std::string> text =
            HelpOrVersion(options, terminal.OutputIsConsole() ? terminal.OutputWidth() : 0)) {
        terminal.Out(*text);
        return EXIT_DONE;
    }
    DriverLog log;
    log.set_shown(ShownOf(options.output));
    const Result<LoadedDriver> driver = LoadDriver(options.driver, log);
    if (!driver) {
        command::ReportError(terminal, {options.command, driver.error(), EXIT_FAILED, {}},
                             options.output.json, log.Take());
        return EXIT_FAILED;
    }
    Result<std::unique_ptr<trace::TraceSink>> sink = TraceSinkOf(options.trace, terminal);
    if (!sink) {
        command::ReportError(terminal, {options.command, sink.error(), EXIT_FAILED, {}}, options.output.json,
                             log.Take());
        return EXIT_FAILED;
    }
    // listen writes its own capture; the driver's line is the capture of the other commands.
    const bool own_capture = options.command != Command::LISTEN;
    LineView view(std::move(*sink), driver->module, terminal, own_capture ? options.trace.capture : "");
    if (!view.refusal.empty()) {
        terminal.Err("zorfr-cli: the driver's line cannot be watched (" + view.refusal +
                     "): readings are the driver's word alone, and there is no trace\n");
    }
    Session session(driver->entry);
    Context context{options, session, terminal, log, driver->path, view.watch, OpenWin32Port};
    context.trace = view.sink.get();
    context.under_way = view.interposer ? &view.under_way : nullptr;
    context.open_tap = tools::OpenWin32Tap;
    const int status = RunCommand(context);
    if (view.capture) {
        if (const Refusal refusal = view.capture->Close()) {
            terminal.Err("zorfr-cli: --capture: " + *refusal + "\n");
            return status == EXIT_DONE ? EXIT_FAILED : status;
        }
    }
    return status;
}

}  // namespace
}  // namespace zorfr::cli

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return zorfr::cli::Run(args);
}
