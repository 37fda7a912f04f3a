// zorfr-cli: the driver on one command line, for field engineers and scripts.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/cli/commands.h"
#include "tools/cli/driver_loader.h"
#include "tools/cli/help.h"
#include "tools/cli/terminal_win32.h"

namespace zorfr::cli {
namespace {

constexpr char SITE_FILE[] = "zorfr-cli.ini";

Environment TheEnvironment() {
    const char* port = std::getenv("ZORFR_PORT");
    return {port != nullptr ? port : "", ProgramFolder() + SITE_FILE};
}

Shown ShownOf(const OutputOptions& output) {
    return output.quiet ? Shown::NONE : output.verbose ? Shown::ALL : Shown::FAILURES;
}

int Run(const std::vector<std::string_view>& args) {
    WindowsTerminal terminal;
    const ParsedLine parsed = ParseCommandLine(args, TheEnvironment());
    const Options& options = parsed.options;
    if (parsed.error) {
        command::ReportError(terminal, {options.command, *parsed.error, EXIT_USAGE, {}}, options.output.json,
                             {});
        return EXIT_USAGE;
    }
    if (const std::optional<std::string> text = HelpOrVersion(options)) {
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
    Session session(driver->entry);
    Context context{options, session, terminal, log, driver->path};
    return RunCommand(context);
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
