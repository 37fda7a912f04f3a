/*
 * Runs the command in context.options: RunCommand finds its runner in RUNNERS and returns the
 * runner's exit status. Read, Setpoints and StartStop settle the addresses first, then resolve the
 * line, open it, talk, close it, and print. Their JSON goes out after the close, so the status in
 * it includes a failed close. StartStop also asks for confirmation before it opens the port, while
 * Info and Config open none.
 */
#include "tools/cli/commands.h"

#include <algorithm>
#include <array>

#include "tools/cli/output/json.h"
#include "tools/cli/output/text.h"
#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

using command::Fail;

int Info(Context& context) {
    const DriverInfo info = context.session.Info();
    // Either text may be null here, and a std::string must not be built from null.
    const InfoReport report{info.device_type ? info.device_type : "", info.banner ? info.banner : "",
                            info.default_line, context.driver_path};
    if (context.options.output.json) {
        context.terminal.Out(InfoJson(report));
    } else {
        context.terminal.OutCodePage437(report.banner + "\n");
        context.terminal.Out(InfoText(report));
    }
    return EXIT_DONE;
}

int Config(Context& context) {
    if (!command::ParsePollGates(context)) {
        return EXIT_USAGE;
    }
    const Settings& settings = context.options.settings;
    const LineSettings defaults = context.session.Info().default_line;
    // Resolved twice because the fallback timeout differs: with none set, a scan waits 150 ms and
    // other commands 1000 ms; a timeout from the settings appears in both.
    const ConfigReport report{ResolveLine(settings, defaults, DEFAULT_TIMEOUT_MS),
                              *ResolveLine(settings, defaults, DEFAULT_SCAN_TIMEOUT_MS).timeout_ms.value,
                              settings.poll_gates, context.options.config_files};
    context.terminal.Out(context.options.output.json ? ConfigJson(report, context.log.Take())
                                                     : ConfigText(report));
    return EXIT_DONE;
}

int Read(Context& context) {
    const std::optional<std::vector<Gate>> gates = command::ParseGates(context, context.options.read.gates);
    if (!gates) {
        return EXIT_USAGE;
    }
    const LineReport line = command::LineOf(context);
    int status = EXIT_DONE;
    if (!command::Open(context, line, status)) {
        return status;
    }
    std::vector<GateReading> readings;
    // After a Ctrl-C the gates left are shown as interrupted, not left out.
    for (const Gate& gate : *gates) {
        // Compares addresses, not values, so a gate asked for twice is marked last only at its
        // final place; the loop variable must therefore stay a reference.
        const bool last = &gate == &gates->back();
        readings.push_back(
            command::ReadGate(context, gate, last ? LineWatch::Next::LAST : LineWatch::Next::MORE));
        // The worst status wins: a done, a failed and a rejected gate (0, 2, 1) give 2.
        status = std::max(status, StatusOf(readings.back()));
        if (!context.options.output.json) {
            context.terminal.Out(ReadingText(readings.back()));
        }
    }
    status = command::Close(context, line, status);
    if (context.options.output.json) {
        context.terminal.Out(ReadJson(line, readings, status, context.log.Take()));
    }
    return status;
}

int Setpoints(Context& context) {
    // Panel 5 gives 05S1. A refusal of it is EXIT_REJECTED, not EXIT_USAGE, because the tool made
    // the address, not the user.
    const std::string address = PanelDigits(context.options.panel.panel) + "S1";
    SetpointReport report{context.options.panel.panel, {}, {}};
    if (context.session.ParseBlock(address, report.gate) != RESULT_OK) {
        return Fail(context, EXIT_REJECTED, "the driver refuses the set-point block " + address);
    }
    const LineReport line = command::LineOf(context);
    int status = EXIT_DONE;
    if (!command::Open(context, line, status)) {
        return status;
    }
    command::ReadSetpoints(context, report);
    // A suspect answer counts as failed whatever result came with it.
    status = command::Close(context, line, Worst(status, report.suspect ? EXIT_FAILED : report.block.result));
    context.terminal.Out(context.options.output.json ? SetpointJson(report, status, context.log.Take())
                                                     : SetpointText(report));
    return status;
}

// A command to a compressor goes out only when someone said so: at the console, or with --yes.
std::optional<int> Confirm(Context& context, const LineReport& line) {
    // An empty optional means go on; a value is the exit status to end with. No answer, an empty
    // line or anything but y, Y or yes leaves the command unsent.
    const Options& options = context.options;
    if (options.panel.yes) {
        return std::nullopt;
    }
    const std::string what(CommandName(options.command));
    if (!context.terminal.InputIsConsole()) {
        return Fail(context, EXIT_USAGE,
                    what +
                        " sends a command to a compressor: confirm it with --yes "
                        "(standard input is not a console to ask at)");
    }
    const std::optional<std::string> answer =
        context.terminal.Ask(ConfirmPrompt(options.command, options.panel.panel, line.port));
    if (answer && (*answer == "y" || *answer == "Y" || *answer == "yes")) {
        return std::nullopt;
    }
    return Fail(context, context.terminal.Interrupted() ? EXIT_INTERRUPTED : EXIT_REJECTED,
                what + " not sent");
}

int StartStop(Context& context) {
    const Options& options = context.options;
    // The result starts out as failed, so the report claims no success unless the write sets one.
    WriteReport report{options.command, options.panel.panel, {}, RESULT_FAILED};
    const std::string address = PanelDigits(options.panel.panel) + "R";
    if (context.session.ParseGate(address, report.gate) != RESULT_OK) {
        return Fail(context, EXIT_REJECTED, "the driver refuses the start/stop gate " + address);
    }
    const LineReport line = command::LineOf(context);
    // Asked before Open, so the port is not held while the user decides.
    if (const std::optional<int> refused = Confirm(context, line)) {
        return *refused;
    }
    int status = EXIT_DONE;
    if (!command::Open(context, line, status)) {
        return status;
    }
    // RUNNERS sends just START and STOP here, so whatever is not START writes 0.
    command::WriteGate(context, report, options.command == Command::START ? 1 : 0);
    status = command::Close(context, line, Worst(status, report.suspect ? EXIT_FAILED : report.result));
    context.terminal.Out(options.output.json ? WriteJson(report, status, context.log.Take())
                                             : WriteText(report));
    return status;
}

struct Runner {
    Command command;
    int (*run)(Context& context);
};

// NONE and HELP have no row, so RunCommand answers them with EXIT_USAGE. The 9 must match the
// rows: one row fewer would leave a zero entry, NONE with a null run, which RunCommand would then
// call.
constexpr std::array<Runner, 9> RUNNERS = {{
    {Command::INFO, Info},
    {Command::CONFIG, Config},
    {Command::READ, Read},
    {Command::SETPOINTS, Setpoints},
    {Command::START, StartStop},
    {Command::STOP, StartStop},
    {Command::POLL, command::Poll},
    {Command::SCAN, command::Scan},
    {Command::DOCTOR, command::Doctor},
}};

}  // namespace

int RunCommand(Context& context) {
    for (const Runner& runner : RUNNERS) {
        if (runner.command == context.options.command) {
            return runner.run(context);
        }
    }
    return EXIT_USAGE;
}

}  // namespace zorfr::cli
