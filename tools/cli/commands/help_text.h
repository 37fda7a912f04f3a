// --help for the tool and for each command, and --version.
#pragma once

#include <optional>
#include <string>

#include "host/version.h"
#include "tools/cli/command_line/options.h"

namespace zorfr::cli {

constexpr char CLI_VERSION[] = ZORFR_VERSION;

// Command::NONE gives the whole tool's help.
std::string HelpText(Command command);
std::string VersionText();
// The text to print when the command line asks only for help or the version; none otherwise. On a console
// `width` columns wide it is wrapped to fit (0: as written, for a file or a pipe).
std::optional<std::string> HelpOrVersion(const Options& options, int width = 0);

}  // namespace zorfr::cli
