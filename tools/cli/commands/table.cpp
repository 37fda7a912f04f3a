// The one command table: each command's name, help, options and runner, in the order the tool's help lists
// them, handed down to the parser (which sits below the commands). A command is added in five places: its
// value in Command and its name beside the others (command_line/options.h and options.cpp), its entry in
// its own file beside its runner, that entry's declaration in entries.h and a line here. A test checks that
// every Command has a name and an entry.
#include "tools/cli/commands/table.h"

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
    const CommandInfo* info = FindCommand(CommandTable(), context.options.command);
    return info != nullptr ? info->run(context) : EXIT_USAGE;
}

}  // namespace zorfr::cli
