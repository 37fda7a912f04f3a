// start and stop: one command to a compressor, sent once and only when someone said so.
#include <algorithm>

#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

// A command to a compressor goes out only when someone said so: at the console, or with --yes.
std::optional<int> Confirm(Context& context, const LineReport& line) {
    const Options& options = context.options;
    // An empty result means go ahead; a number is the exit status of a refusal already reported
    // through Fail.
    if (options.panel.yes) {
        return std::nullopt;
    }
    const std::string what(CommandName(options.command));
    // Checked before asking, so text piped into standard input is not taken as consent: without
    // --yes such a run ends as a usage error.
    if (!context.terminal.InputIsConsole()) {
        return Fail(context, EXIT_USAGE,
                    what +
                        " sends a command to a compressor: confirm it with --yes "
                        "(standard input is not a console to ask at)");
    }
    const std::optional<std::string> answer =
        context.terminal.Ask(ConfirmPrompt(options.command, options.panel.panel, line.port));
    // Just these three spellings send. An empty line, "Yes", "YES" or no answer at all falls
    // through to the refusal, so in doubt nothing goes out.
    if (answer && (*answer == "y" || *answer == "Y" || *answer == "yes")) {
        return std::nullopt;
    }
    // Ctrl-C at the prompt and a plain no both leave the command unsent; the exit status tells
    // them apart.
    return Fail(context, context.terminal.Interrupted() ? EXIT_INTERRUPTED : EXIT_REJECTED,
                what + " not sent");
}

void DefineWriteOptions(CLI::App& command, Options& options) {
    AddFlag(command, "-y,--yes", options.panel.yes, "send without asking");
}

int Run(Context& context) {
    const Options& options = context.options;
    // The result starts as RESULT_FAILED, so a run stopped before the driver writes does not read
    // as a success.
    WriteReport report{options.command, options.panel.panel, {}, RESULT_FAILED};
    const std::string address = PanelDigits(options.panel.panel) + "R";
    if (context.session.ParseGate(address, report.gate) != RESULT_OK) {
        return Fail(context, EXIT_REJECTED, "the driver refuses the start/stop gate " + address);
    }
    const LineReport line = LineOf(context);
    // Asked before Open, so the port is not held while someone thinks the answer over, and a
    // refusal leaves nothing to close.
    if (const std::optional<int> refused = Confirm(context, line)) {
        return *refused;
    }
    int status = EXIT_DONE;
    if (!Open(context, line, status)) {
        return status;
    }
    // START writes 1; any other command reaching Run writes 0, and in this file that is STOP
    // alone.
    WriteGate(context, report, options.command == Command::START ? 1 : 0);
    // When the driver returns RESULT_OK but the reply is judged suspect, EXIT_FAILED is what goes
    // into Close, so the run does not end as done.
    status = Close(context, line, std::max<int>(status, report.suspect ? EXIT_FAILED : report.result));
    context.terminal.Out(options.output.json ? WriteJson(report, status, context.log.Take())
                                             : WriteText(report));
    return status;
}

}  // namespace

extern const CommandInfo START = {
    Command::START,
    Arity::PANEL,
    true,
    "start the compressor at PANEL (asks first)",
    "Sends the start command to the compressor at panel PANEL (writes 1 to gate NNR). This moves\n"
    "machinery: at a console it asks first; without a console it refuses unless --yes is given.\n"
    "The panel obeys only in remote mode; otherwise it refuses and the status is 1. Without a clean\n"
    "answer (none, cut short, late, not a panel's) the panel may have obeyed: the compressor state\n"
    "(NNI3) is read once the line is quiet, and shown.\n\n"
    "Example:\n  zorfr-cli -p COM3 start 05\n",
    DefineWriteOptions,
    Run};
extern const CommandInfo STOP = {
    Command::STOP,
    Arity::PANEL,
    true,
    "stop the compressor at PANEL (asks first)",
    "Sends the stop command to the compressor at panel PANEL (writes 0 to gate NNR). At a console it\n"
    "asks first; without a console it refuses unless --yes is given. The panel obeys only in remote\n"
    "mode; otherwise it refuses and the status is 1.\n\n"
    "Example:\n  zorfr-cli -p COM3 --yes stop 05\n",
    DefineWriteOptions,
    Run};

}  // namespace zorfr::cli::command
