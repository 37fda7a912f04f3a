// The command line, read with CLI11: one command, its arguments, options anywhere before or after it, and
// the settings of zorfr-cli.ini, --config FILE and $ZORFR_PORT under it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/command_line/definitions.h"
#include "tools/cli/command_line/options.h"

namespace zorfr::cli {

struct Environment {
    std::string port;       // $ZORFR_PORT; empty when unset
    std::string site_file;  // zorfr-cli.ini beside the program; empty for none
};

struct ParsedArguments {
    // On an error, as much as was understood: the command and --json, so the error can be a JSON document.
    Options options;
    std::optional<std::string> error;  // one line, without the program's name
    bool needs_port = false;           // the error is that the command needs a port and none was given
};

// args excludes the program name; `commands` is the tool's table (commands/table.h). The config files are
// read only when the line asks for more than help or the version.
ParsedArguments ParseCommandLine(const std::vector<std::string_view>& args, const CommandList& commands,
                                 const Environment& environment = {});

}  // namespace zorfr::cli
