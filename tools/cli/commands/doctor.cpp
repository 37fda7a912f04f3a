// doctor: the line to one panel examined by the tool's own port, step by step, with a verdict.
#include "tools/cli/doctor/doctor.h"

#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/doctor/traced_port.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"

namespace zorfr::cli::command {

using judged_call::DefaultHorizonMs;

// Turns the command line into DoctorSettings, lets RunDoctor do the examining, and prints what it
// reports. The driver's session is not used here; the port comes from context.open_port.
int Doctor(Context& context) {
    const int panel = context.options.panel.panel;
    const LineReport line = LineOf(context);
    // Checked before the heading, so a context without an opener prints only the failure.
    if (!context.open_port) {
        return Fail(context, EXIT_FAILED, "doctor has no port of its own here");
    }
    const bool json = context.options.output.json;
    // With --json the heading, the findings and the progress are all withheld, so that standard
    // output holds the one document written at the end.
    if (!json) {
        context.terminal.Out(DoctorHeading(line, panel));
    }
    doctor::DoctorSettings settings;
    settings.port = PortOf(line);
    settings.panel = panel;
    settings.timeout_ms = static_cast<uint32_t>(line.timeout_ms);
    // Without --late-horizon the default is worked out from the timeout in whole driver ticks,
    // times 10 to get back to milliseconds, and not from the figure as given.
    settings.horizon_ms = static_cast<uint32_t>(
        context.options.late_horizon_ms.value_or(DefaultHorizonMs(TimeoutTicks(line.timeout_ms) * 10)));
    settings.stop = context.terminal.StopFlag();
    // Each step as it ends; what is under way on a console, as a step may take seconds.
    Terminal& terminal = context.terminal;
    if (!json) {
        // The callbacks hold the terminal by reference, which is enough because RunDoctor returns
        // before this function does.
        settings.on_finding = [&terminal](const doctor::DoctorFinding& f) {
            terminal.Out(DoctorFindingText(f));
        };
        if (terminal.ErrorIsConsole()) {
            settings.on_progress = [&terminal](const std::string& doing) { terminal.Progress("  " + doing); };
        }
    }
    // When a trace is wanted the opener is wrapped, so the examination itself runs the same way
    // with or without it.
    const doctor::DoctorReport report = doctor::RunDoctor(
        settings, context.trace != nullptr ? doctor::TracedOpener(context.open_port, *context.trace)
                                           : context.open_port);
    // Replaces the last step's progress text with nothing before the verdict is printed.
    terminal.Progress("");
    // An interrupted run reports that status whatever its findings so far would have given.
    const int status = report.interrupted ? EXIT_INTERRUPTED : report.ExitStatus();
    terminal.Out(json ? DoctorJson(line, panel, report, status, context.log.Take())
                      : DoctorVerdict(report, panel));
    return status;
}

extern const CommandInfo DOCTOR = {
    Command::DOCTOR,
    Arity::PANEL,
    true,
    "what is wrong with the line to PANEL, step by step",
    "Examines the line itself, opening the port on its own (not through the driver): whether the port\n"
    "opens and why not, bytes that arrive unasked (noise, another master, a talking device), the\n"
    "command's own bytes coming back (a 2-wire converter with echo on), the panel's answer to #NNI\n"
    "(none, short, late against the timeout, junk before it, a wrong terminator) and the line errors the\n"
    "port reports (framing, parity, overrun: the usual sign of a wrong baud rate or parity). It asks\n"
    "ten times, so a fault that comes and goes shows (\"intermittent: 2 of 10 answers faulted\").\n"
    "Each step says what it found and what to do; the verdict comes last. The status is 0 when the\n"
    "line is healthy, 2 otherwise. It takes some seconds: a late reply is waited for up to 3 reply\n"
    "timeouts, and at least the late horizon (--late-horizon).\n\n"
    "Example:\n  zorfr-cli -p COM3 doctor 05\n",
    DefineNoOptions,
    Doctor};

}  // namespace zorfr::cli::command
