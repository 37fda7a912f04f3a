// The tool's commands, as the parser and the help are handed them.
#pragma once

#include "tools/cli/command_line/definitions.h"

namespace zorfr::cli {

// Every command, in the order the tool's help lists them.
const CommandList& CommandTable();

}  // namespace zorfr::cli
