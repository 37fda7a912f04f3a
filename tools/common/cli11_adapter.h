// What the tools' command lines share over CLI11: an option whose value is checked, and stored, by a function
// that gives the one-line reason it is refused (CLI11 then reports that reason as its own error), and the
// line settings' options.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/common/result.h"
#include "tools/common/settings.h"

// Declared only: a file that defines options with these needs no CLI11 of its own (each file that includes
// CLI11 gets its own copy of its validators, with the code that builds them at start-up).
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zorfr::tools {

// Checks the value of an option and stores it; gives the one-line reason it is refused. `what` names the
// option by its long name, whichever spelling was typed.
using Taker = std::function<Refusal(std::string_view what, const std::string& value)>;
CLI::Option* AddValue(CLI::App& app, const std::string& names, std::string_view label, std::string_view help,
                      Taker take);

// The line settings' options (-p, -b, ...), each taken into `command_line` with its option as the origin,
// in the help's `group`.
void AddSettingOptions(CLI::App& app, Settings& command_line, const std::string& group);

// The value parsed, stored into `target`; or the reason it was not.
template <typename T, typename U>
Refusal Store(const Result<T>& parsed, U& target) {
    if (!parsed) {
        return parsed.error();
    }
    target = static_cast<U>(*parsed);
    return std::nullopt;
}

// A flag (`-y`): true when given; given twice it is still true, and it takes no value.
CLI::Option* AddFlag(CLI::App& app, const std::string& names, bool& flag, const std::string& help);

// A flag takes no value.
bool IsFlag(const CLI::Option& option);

}  // namespace zorfr::tools
