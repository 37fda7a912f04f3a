// info: who the driver is, with no port opened.
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"

namespace zorfr::cli::command {
namespace {

int Run(Context& context) {
    const DriverInfo info = context.session.Info();
    // The driver may leave either string null, and a std::string must not be built from a null
    // pointer, so null becomes empty text.
    const InfoReport report{info.device_type ? info.device_type : "", info.banner ? info.banner : "",
                            info.default_line, context.driver_path};
    if (context.options.output.json) {
        context.terminal.Out(InfoJson(report));
    } else {
        // The banner is written apart from the rest because its box drawing is in code page 437
        // and needs its own output call; the other lines go through the ordinary one. JSON carries
        // the whole report in a single document instead.
        context.terminal.OutCodePage437(report.banner + "\n");
        context.terminal.Out(InfoText(report));
    }
    return EXIT_DONE;
}

}  // namespace

extern const CommandInfo INFO = {
    Command::INFO,
    Arity::NONE,
    false,
    "the driver's banner, device type and default line settings",
    "Asks the driver who it is (no port needed): its banner, the device type it serves and the line\n"
    "settings it uses by default. The banner's box drawing is shown in the console's code page 437, or\n"
    "converted to UTF-8 when the output is not a console.\n",
    DefineNoOptions,
    Run};

}  // namespace zorfr::cli::command
