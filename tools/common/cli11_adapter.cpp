/*
 * Registers options with CLI11 so that each value passes through a function that stores it or
 * gives a reason to refuse it. AddSettingOptions builds on AddValue to turn the settings table
 * into options.
 */
#include "tools/common/cli11_adapter.h"

#include <CLI/CLI.hpp>

namespace zorfr::tools {

CLI::Option* AddValue(CLI::App& app, const std::string& names, std::string_view label, std::string_view help,
                      Taker take) {
    // Errors name the long option, whichever spelling was typed: CLI11 does not keep it.
    const std::size_t long_name = names.find("--");
    // For "-b,--baud" the long name starts at 3 and runs to the end, giving "--baud"; a comma
    // after it would end it. Names without "--" are used whole.
    const std::string what = long_name == std::string::npos
                                 ? names
                                 : names.substr(long_name, names.find(',', long_name) - long_name);
    CLI::Option* option = app.add_option(
        names,
        [take, what](const CLI::results_t& values) {
            if (const Refusal refusal = take(what, values.back())) {
                // Throwing carries the reason into CLI11's error; returning false would give its
                // general conversion message instead.
                throw CLI::ValidationError(*refusal);
            }
            return true;
        },
        std::string(help));
    // A repeated option is no error: "-b 9600 -b 19200" takes 19200.
    return option->type_name(std::string(label))->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void AddSettingOptions(CLI::App& app, Settings& command_line, const std::string& group) {
    for (const SettingKey& key : SettingKeys()) {
        if (key.option.empty()) {
            continue;  // poll's gates: the command's arguments give them
        }
        const std::string name = "--" + std::string(key.key);
        AddValue(
            app, std::string(key.option), key.label, key.help,
            [&command_line, key, name](std::string_view, const std::string& value) {
                // Runs during parsing and holds `command_line` by reference, so that object must
                // outlive the parse.
                return TakeSetting(command_line, key.key, name, {value}, {Source::COMMAND_LINE, "", 0, name});
            })
            ->group(group);
    }
}

CLI::Option* AddFlag(CLI::App& app, const std::string& names, bool& flag, const std::string& help) {
    return app.add_flag(names, flag, help)->disable_flag_override();
}

bool IsFlag(const CLI::Option& option) {
    return option.get_expected_max() == 0;
}

}  // namespace zorfr::tools
