/*
 * Gives a command's name for messages, with the program's own name as the fallback, and its
 * default reply timeout in milliseconds.
 */
#include "tools/cli/command_line/options.h"

#include "tools/cli/command_line/definitions.h"

namespace zorfr::cli {

std::string_view CommandName(Command command) {
    const CommandInfo* info = FindCommand(command);
    return info != nullptr ? info->name : "zorfr-cli";
}

int32_t DefaultTimeoutMs(Command command) {
    return command == Command::SCAN ? DEFAULT_SCAN_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
}

}  // namespace zorfr::cli
