// doctor: the line to one panel examined by the tool's own port, step by step, with a verdict.
#include "tools/cli/commands.h"
#include "tools/cli/doctor/doctor.h"
#include "tools/cli/doctor/traced_port.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/text.h"

namespace zorfr::cli::command {

int Doctor(Context& context) {
    const int panel = context.options.panel.panel;
    const LineReport line = LineOf(context);
    // Checked before anything is printed, so this failure comes without a heading.
    if (!context.open_port) {
        return Fail(context, EXIT_FAILED, "doctor has no port of its own here");
    }
    const bool json = context.options.output.json;
    // The heading goes out before the examination, which can take a while. With JSON it is left
    // out, since the output is one document written at the end.
    if (!json) {
        context.terminal.Out(DoctorHeading(line, panel));
    }
    doctor::DoctorSettings settings;
    settings.port = PortOf(line);
    settings.panel = panel;
    settings.timeout_ms = static_cast<uint32_t>(line.timeout_ms);
    // A horizon given by option wins; otherwise it follows from the timeout in whole ticks, not
    // from timeout_ms directly.
    settings.horizon_ms = static_cast<uint32_t>(
        context.options.late_horizon_ms.value_or(DefaultHorizonMs(TimeoutTicks(line.timeout_ms) * 10)));
    settings.stop = context.terminal.StopFlag();
    const doctor::DoctorReport report = doctor::RunDoctor(
        settings, context.trace != nullptr ? doctor::TracedOpener(context.open_port, *context.trace)
                                           : context.open_port);
    // An interrupted run reports that, whatever its findings say so far.
    const int status = report.interrupted ? EXIT_INTERRUPTED : report.ExitStatus();
    // Only the JSON branch calls Take, so the text form leaves the messages in the log.
    context.terminal.Out(json ? DoctorJson(line, panel, report, status, context.log.Take())
                              : DoctorText(report, panel));
    return status;
}

}  // namespace zorfr::cli::command
