// Each command's entry in the one command table: defined in the command's own file, beside its runner, and
// gathered by commands/table.cpp.
#pragma once

#include "tools/cli/command_line/definitions.h"

namespace zorfr::cli::command {

extern const CommandInfo INFO;
extern const CommandInfo CONFIG;
extern const CommandInfo READ;
extern const CommandInfo SETPOINTS;
extern const CommandInfo START;
extern const CommandInfo STOP;
extern const CommandInfo POLL;
extern const CommandInfo SCAN;
extern const CommandInfo DOCTOR;
extern const CommandInfo LISTEN;
extern const CommandInfo HELP;

}  // namespace zorfr::cli::command
