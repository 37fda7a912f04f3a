// setpoints: a panel's set-point screen, read and judged as one block.
#include <algorithm>

#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

int Run(Context& context) {
    // Panel 5 gives the address 05S1. The driver parses it before the line is opened, so a refusal
    // returns with no port to close.
    const std::string address = PanelDigits(context.options.panel.panel) + "S1";
    SetpointReport report{context.options.panel.panel, {}, {}};
    if (context.session.ParseBlock(address, report.gate) != RESULT_OK) {
        return Fail(context, EXIT_REJECTED, "the driver refuses the set-point block " + address);
    }
    const LineReport line = LineOf(context);
    int status = EXIT_DONE;
    if (!Open(context, line, status)) {
        return status;
    }
    ReadSetpoints(context, report);
    // A suspect reply counts as EXIT_FAILED even when the driver returned RESULT_OK; otherwise the
    // driver's result serves as the exit status. Close can still replace it, when closing fails or
    // the run was interrupted.
    status = Close(context, line, std::max<int>(status, report.suspect ? EXIT_FAILED : report.block.result));
    // Shown only after Close, so the status written into the JSON is the same one Run returns.
    context.terminal.Out(context.options.output.json ? SetpointJson(report, status, context.log.Take())
                                                     : SetpointText(report));
    return status;
}

}  // namespace

extern const CommandInfo SETPOINTS = {
    Command::SETPOINTS,
    Arity::PANEL,
    true,
    "the nine adjustable set points of a panel (01-99)",
    "Reads the set-point block NNS1 of panel PANEL (5 or 05) in one exchange: nine values, in the\n"
    "driver's order. A value the reply does not hold is shown as '?'; when the reply is suspect, each\n"
    "value is marked suspect beside it.\n\n"
    "Example:\n  zorfr-cli -p COM3 setpoints 05\n",
    DefineNoOptions,
    Run};

}  // namespace zorfr::cli::command
