// The tool's CLI11 definitions, shared by the parser and the help: what a command's entry in the one command
// table holds (commands/table.cpp has the table, each entry in its command's file beside its runner), and the
// options of the whole tool.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/command_line/options.h"

// Only the files that define options see CLI11 itself: every file that includes it gets its own copy of
// its validators, each with code that builds it at start-up.
namespace CLI {
class App;
}  // namespace CLI

namespace zorfr::cli {

struct Context;  // what a command runs with (commands/support.h)

// What a command takes after its name.
enum class Arity { NONE, GATES, GATES_OR_SETTING, PANEL, TOPIC };

struct CommandInfo {
    Command command;  // its name is CommandName(command)
    Arity arity;
    bool talks;                // opens the port: needs one, and the line options apply
    std::string_view summary;  // one line, for the tool's list
    std::string_view details;  // the command's own help, above its options
    // The command's own options; they may also come before the command's name (see BuildApp). Commands
    // that share an option's name (start and stop: -y) give it the same shape.
    void (*define)(CLI::App& command, Options& options);
    // Runs it with the driver's session and the console around it; gives the exit status.
    int (*run)(Context& context);
};

// Every command, in the order the tool's help lists them: the table commands/table.cpp holds, handed down
// to the parser by whoever calls it.
using CommandList = std::vector<CommandInfo>;
const CommandInfo* FindCommand(const CommandList& commands, std::string_view name);
const CommandInfo* FindCommand(const CommandList& commands, Command command);

// For a command that has no options of its own.
void DefineNoOptions(CLI::App& command, Options& options);

constexpr std::string_view LINE_GROUP = "Line options";
constexpr std::string_view OTHER_GROUP = "Other options";
// The copies on the tool of each command's options, so that they may come before the command too.
constexpr std::string_view BEFORE_GROUP = "Command options given before the command";

// The parts of a parsed line CLI11 holds until they are checked.
struct ArgumentParts {
    Settings command_line;           // the settings given as options
    std::vector<std::string> words;  // the command's arguments
    std::string config_file;         // --config
};

// The tool, with its commands: parsing stores into `options` and `parts`, which must outlive it.
std::unique_ptr<CLI::App> BuildApp(const CommandList& commands, Options& options, ArgumentParts& parts);

}  // namespace zorfr::cli
