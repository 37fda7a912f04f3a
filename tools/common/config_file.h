// A file of settings for a site's line, in CLI11's INI format:
//     ; the panels of hall 2
//     port = COM3
//     baud = 9600
//     timeout = 500
//     [poll]
//     gates = 05I1 05P1 05T2
// One setting a line; keys as the long options (port baud data-bits parity stop-bits timeout), a list
// separated by spaces or commas. A line that starts with ';' or '#' is a comment, and a ';' ends a value
// ("timeout = 200 ; hall 2"), in every section alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/common/result.h"
#include "tools/common/settings.h"

namespace zorfr::tools {

// A section that another part of a tool reads ("[gateway]"): each of its lines goes to `take`, with its key
// (lower case, '_' as '-'), its value as written (without the comment and the quotes around it) and its
// origin. The file's shape, repeated keys and the comments are checked here as for every other section.
struct SectionOwner {
    std::string section;  // lower case
    std::function<Refusal(const std::string& key, const std::string& value, const Origin& origin)> take;
};

// The settings `path` holds, each with its origin (`source`, the path, its line). Errors are one line that
// names the file and the line: "site.ini line 3: baud: bad baud rate 'fast' (...)".
Result<Settings> ReadConfigFile(const std::string& path, Source source,
                                const std::vector<SectionOwner>& owners = {});
// The same for a file's content; `name` stands for the path in the settings' origins and the errors.
Result<Settings> ReadConfigText(const std::string& text, const std::string& name, Source source,
                                const std::vector<SectionOwner>& owners = {});

// Whether `path` can be read: zorfr-cli.ini beside the program is read only when it is there.
bool ConfigFileExists(const std::string& path);

}  // namespace zorfr::tools
