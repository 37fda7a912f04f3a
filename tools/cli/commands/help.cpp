// help: the tool's help or a command's. It needs no driver, so the tool answers it before loading one
// (HelpOrVersion); its runner says the same.
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/help_text.h"
#include "tools/cli/commands/support.h"

namespace zorfr::cli::command {
namespace {

int Run(Context& context) {
    context.terminal.Out(HelpText(context.options.help_topic));
    return EXIT_DONE;
}

}  // namespace

extern const CommandInfo HELP = {Command::HELP,
                                 Arity::TOPIC,
                                 false,
                                 "this text, or a command's",
                                 "Shows the help of the tool or of COMMAND.\n",
                                 DefineNoOptions,
                                 Run};

}  // namespace zorfr::cli::command
