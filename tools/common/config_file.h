// A file of settings for a site's line, in CLI11's INI format:
//     ; the panels of hall 2
//     port = COM3
//     baud = 9600
//     timeout = 500
//     [poll]
//     gates = 05I1 05P1 05T2
// One setting a line; keys as the long options (port baud data-bits parity stop-bits timeout), a list
// separated by spaces or commas; comments start with ';' or '#'.
#pragma once

#include <string>

#include "tools/common/result.h"
#include "tools/common/settings.h"

namespace zorfr::tools {

// The settings `path` holds, each with its origin (`source`, the path, its line). Errors are one line that
// names the file and the line: "site.ini line 3: baud: bad baud rate 'fast' (...)".
Result<Settings> ReadConfigFile(const std::string& path, Source source);
// The same for a file's content; `name` stands for the path in the settings' origins and the errors.
Result<Settings> ReadConfigText(const std::string& text, const std::string& name, Source source);

// Whether `path` can be read: zorfr-cli.ini beside the program is read only when it is there.
bool ConfigFileExists(const std::string& path);

}  // namespace zorfr::tools

// zorfr-cli names them as its own.
namespace zorfr::cli {
using tools::ConfigFileExists;
using tools::ReadConfigFile;
using tools::ReadConfigText;
}  // namespace zorfr::cli
