/*
 * Gives each command its word on the command line and its default reply timeout. CommandName
 * searches NAMES, so a command needs a row there to be found by its word.
 */
#include "tools/cli/command_line/options.h"

#include <array>
#include <utility>

namespace zorfr::cli {
namespace {

// Each command's word on the command line.
constexpr std::array<std::pair<Command, std::string_view>, 11> NAMES = {{
    {Command::INFO, "info"},
    {Command::CONFIG, "config"},
    {Command::READ, "read"},
    {Command::SETPOINTS, "setpoints"},
    {Command::START, "start"},
    {Command::STOP, "stop"},
    {Command::POLL, "poll"},
    {Command::SCAN, "scan"},
    {Command::DOCTOR, "doctor"},
    {Command::LISTEN, "listen"},
    {Command::HELP, "help"},
}};

}  // namespace

std::string_view CommandName(Command command) {
    for (const auto& [known, name] : NAMES) {
        if (known == command) {
            return name;
        }
    }
    // NONE has no row in NAMES and ends up here, as would any command left out of it.
    return "zorfr-cli";
}

int32_t DefaultTimeoutMs(Command command) {
    return command == Command::SCAN ? DEFAULT_SCAN_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
}

}  // namespace zorfr::cli
