// The one command table: each command's name, help, options and runner, in the order the tool's help lists
// them. A command is added in four places: its value in Command (command_line/options.h), its entry in its
// own file beside its runner, that entry's declaration in entries.h and a line here. (A test checks that
// every Command has an entry.)
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"

namespace zorfr::cli {

const std::vector<CommandInfo>& CommandTable() {
    static const std::vector<CommandInfo> table = {
        command::INFO, command::CONFIG, command::READ, command::SETPOINTS, command::START,
        command::STOP, command::POLL,   command::SCAN, command::DOCTOR,    command::HELP};
    return table;
}

int RunCommand(Context& context) {
    const CommandInfo* info = FindCommand(context.options.command);
    return info != nullptr ? info->run(context) : EXIT_USAGE;
}

}  // namespace zorfr::cli
