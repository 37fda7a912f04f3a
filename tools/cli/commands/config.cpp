// config: the settings in force and where each comes from; no port opened.
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"

namespace zorfr::cli::command {
namespace {

int Run(Context& context) {
    // The gates are checked before anything is printed, so one that poll would refuse ends the
    // command with the usage status and no report.
    if (!ParsePollGates(context)) {
        return EXIT_USAGE;
    }
    const Settings& settings = context.options.settings;
    const LineSettings defaults = context.session.Info().default_line;
    // ResolveLine runs twice on the same settings, and only the fallback timeout differs: the
    // first call gives the line as most commands see it, the second just the timeout a scan would
    // use. That value is dereferenced unchecked, so ResolveLine must always fill it in.
    const ConfigReport report{ResolveLine(settings, defaults, DEFAULT_TIMEOUT_MS),
                              *ResolveLine(settings, defaults, DEFAULT_SCAN_TIMEOUT_MS).timeout_ms.value,
                              settings.poll_gates, context.options.config_files};
    // The log is taken only for JSON; in the text form it stays in the context.
    context.terminal.Out(context.options.output.json ? ConfigJson(report, context.log.Take())
                                                     : ConfigText(report));
    return EXIT_DONE;
}

}  // namespace

extern const CommandInfo CONFIG = {
    Command::CONFIG,
    Arity::NONE,
    false,
    "the settings in force and where each comes from",
    "Shows the port, the line settings, the reply timeout and poll's gates as a command would use them,\n"
    "and where each comes from: the command line, $ZORFR_PORT, --config FILE, zorfr-cli.ini beside\n"
    "zorfr-cli.exe, the driver's defaults or the tool's. Each one overrides those after it. The reply\n"
    "timeout is the driver's, in ticks of 10 ms; poll's gates are checked as poll checks them, so a\n"
    "gate poll would refuse is refused here too. Opens no port.\n\n"
    "Example:\n  zorfr-cli --config hall2.ini config\n",
    DefineNoOptions,
    Run};

}  // namespace zorfr::cli::command
