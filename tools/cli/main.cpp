// zorfr-cli: the driver on one command line, for field engineers and scripts.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/driver_loader.h"
#include "tools/cli/help.h"
#include "tools/cli/terminal_win32.h"

namespace zorfr::cli {
namespace {

std::string EnvironmentPort() {
    const char* port = std::getenv("ZORFR_PORT");
    return port != nullptr ? port : "";
}

int Run(const std::vector<std::string_view>& args) {
    WindowsTerminal terminal;
    const Result<Options> options = ParseCommandLine(args, EnvironmentPort());
    if (!options) {
        terminal.Err("zorfr-cli: " + options.error() + "\n");
        return EXIT_USAGE;
    }
    if (const std::optional<std::string> text = HelpOrVersion(*options)) {
        terminal.Out(*text);
        return EXIT_DONE;
    }
    DriverLog log;
    log.set_echo(!options->quiet);
    const Result<LoadedDriver> driver = LoadDriver(options->driver, log);
    if (!driver) {
        terminal.Err("zorfr-cli: " + driver.error() + "\n");
        return EXIT_FAILED;
    }
    Session session(driver->entry);
    Context context{*options, session, terminal, log, driver->path};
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
