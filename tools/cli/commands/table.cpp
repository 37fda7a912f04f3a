// The one command table: each command's name, help, options and runner, in the order the tool's help lists
// them. A command is added by its own file's entry and a line here.
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"

namespace zorfr::cli {

const std::vector<CommandInfo>& CommandTable() {
    static const std::vector<CommandInfo> table = {
        command::INFO, command::CONFIG, command::READ, command::SETPOINTS, command::START,
        command::STOP, command::POLL,   command::SCAN, command::DOCTOR,    command::LISTEN, command::HELP};
    return table;
}

int RunCommand(Context& context) {
    const CommandInfo* info = FindCommand(context.options.command);
    return info != nullptr ? info->run(context) : EXIT_USAGE;
}

}  // namespace zorfr::cli
