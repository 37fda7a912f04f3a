/*
 * Builds the CLI11 parser for the whole tool. BuildApp puts the line options and the tool's other
 * options on it first, then a subcommand for each entry of the table, with its arguments, its own
 * options and copies of these on the tool. What is parsed goes straight into `options` and
 * `parts`, which are held by reference. CLI11's own help and its refusal of unknown words are
 * switched off, so that the caller can deal with both in its own words.
 */
#include "tools/cli/command_line/definitions.h"

#include <CLI/CLI.hpp>

#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

// One hour, the upper end of what --late-horizon takes.
constexpr int32_t LONGEST_HORIZON_MS = 3600000;

void AddOtherOptions(CLI::App& app, Options& options, ArgumentParts& parts) {
    const std::string group(OTHER_GROUP);
    AddValue(app, "--config", "FILE", "settings from FILE, over those of zorfr-cli.ini",
             [&parts](std::string_view, const std::string& value) {
                 parts.config_file = value;
                 return Refusal();
             })
        ->group(group);
    AddValue(app, "--driver", "PATH", "the zorfr.dll to load (default: the one next to zorfr-cli.exe)",
             [&options](std::string_view what, const std::string& value) {
                 options.driver = value;
                 // An empty path is refused because an empty `driver` stands for the default DLL.
                 return value.empty() ? Refusal(std::string(what) + " needs a path") : Refusal();
             })
        ->group(group);
    AddValue(app, "--late-horizon", "MS",
             "wait for a reply owed, and suspect what comes of being it, until MS\n"
             "after its command (default: four reply timeouts and a second, at\n"
             "least 2000; it grows to 1.5 times the latest reply seen)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 1, LONGEST_HORIZON_MS), options.late_horizon_ms);
             })
        ->group(group);
    // With the override disabled, --trace=false is an error and not a way to switch the flag off;
    // the same goes for the other flags here.
    app.add_flag("--trace", options.trace.on,
                 "the driver's line traffic on standard error: every purge, command and reply, timed")
        ->disable_flag_override()
        ->group(group);
    AddValue(app, "--trace-file", "FILE", "the same trace into FILE",
             [&options](std::string_view what, const std::string& value) {
                 // --trace-file is enough to switch the trace on, without --trace beside it. An
                 // empty name is refused because an empty `file` means standard error.
                 options.trace.on = true;
                 options.trace.file = value;
                 return value.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
             })
        ->group(group);
    AddValue(app, "--capture", "FILE.pcapng",
             "the line's traffic into FILE.pcapng, each piece timed, for Wireshark\n"
             "(its dissector: wireshark/zorfr.lua)",
             [&options](std::string_view what, const std::string& value) {
                 // `trace.on` is left alone: a capture does not switch the trace on, and
                 // CheckCommand checks the two separately.
                 options.trace.capture = value;
                 return value.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
             })
        ->group(group);
    app.add_flag("--json", options.output.json,
                 "one JSON document per command (per round for poll) on standard output")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("-q,--quiet", options.output.quiet,
                 "hide the driver's log messages (shown on standard error as 'driver: ...')")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("-v,--verbose", options.output.verbose,
                 "show all of them: also its success messages and those scan hides")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("-h,--help", options.help, "this text; 'zorfr-cli COMMAND --help' for a command")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("-V,--version", options.version, "the tool's version")
        ->disable_flag_override()
        ->group(group);
}

// The commands can share `words` because one command at most is parsed. PANEL and COMMAND collect
// any number of words too, so that a wrong count reaches TakeArguments and gets the tool's own
// message. With NONE no argument is defined, and stray words are left over for CheckLeftOver.
void AddArguments(CLI::App& command, Arity arity, ArgumentParts& parts) {
    switch (arity) {
        case Arity::NONE:
            break;
        case Arity::GATES:
        case Arity::GATES_OR_SETTING:
            command.add_option("GATE", parts.words, "gate addresses, e.g. 05I1");
            break;
        case Arity::PANEL:
            command.add_option("PANEL", parts.words, "panel number, 1-99");
            break;
        case Arity::TOPIC:
            command.add_option("COMMAND", parts.words, "a command");
            break;
    }
}

// A copy on the tool of an option of a command, so it may come before the command's name; the parser
// hands what it collects to the command's own option (see parse.cpp).
void AddCopy(CLI::App& app, const CLI::Option& option) {
    // All the option's names, long and short, so that the copy answers to each of them.
    const std::string names = option.get_name(false, true);
    if (app.get_option_no_throw(option.get_name()) != nullptr) {
        return;  // the same option of another command (start, stop)
    }
    // The copy has to take a value, or none, just as the option itself does; otherwise the word
    // after it would be read as the wrong thing.
    CLI::Option* copy = IsFlag(option) ? app.add_flag(names)->disable_flag_override() : app.add_option(names);
    copy->group(std::string(BEFORE_GROUP));
}

void AddCommands(const CommandList& commands, CLI::App& app, Options& options, ArgumentParts& parts) {
    for (const CommandInfo& info : commands) {
        CLI::App* command =
            app.add_subcommand(std::string(CommandName(info.command)), std::string(info.summary));
        // Falling through lets the tool's options follow the command's name, as in "read --json".
        // Unknown words are kept as extras for CheckLeftOver to refuse. With no help flag of its
        // own, the command passes a --help after its name on to the tool's flag.
        command->fallthrough();
        command->allow_extras();
        command->set_help_flag();
        AddArguments(*command, info.arity, parts);
        info.define(*command, options);
        // The positional GATE, PANEL or COMMAND has no dashed name and is left out. `define` has
        // to run before this, since the copies are made from the options it adds.
        for (const CLI::Option* option : command->get_options(
                 [](const CLI::Option* o) { return !o->get_lnames().empty() || !o->get_snames().empty(); })) {
            AddCopy(app, *option);
        }
    }
}

}  // namespace

// The name must match exactly. The pointer leads into `commands`, so it holds only while that list
// stays unchanged.
const CommandInfo* FindCommand(const CommandList& commands, std::string_view name) {
    for (const CommandInfo& info : commands) {
        if (CommandName(info.command) == name) {
            return &info;
        }
    }
    return nullptr;
}

const CommandInfo* FindCommand(const CommandList& commands, Command command) {
    for (const CommandInfo& info : commands) {
        if (info.command == command) {
            return &info;
        }
    }
    return nullptr;
}

std::unique_ptr<CLI::App> BuildApp(const CommandList& commands, Options& options, ArgumentParts& parts) {
    auto app = std::make_unique<CLI::App>(
        "Talks to compressor control panels on a serial line through zorfr.dll, loaded and called\n"
        "exactly as the host does: what works here works in the host.",
        "zorfr-cli");
    app->set_help_flag();
    app->allow_extras();
    // One command: a command's name after it is an argument ("help start", a gate "start").
    app->require_subcommand(0, 1);
    // The tool's own options come before the commands: AddCopy passes over a name already on the
    // tool, whereas CLI11 throws when an option is added under a name that is taken.
    AddSettingOptions(*app, parts.command_line, std::string(LINE_GROUP));
    AddOtherOptions(*app, options, parts);
    AddCommands(commands, *app, options, parts);
    return app;
}

void DefineNoOptions(CLI::App&, Options&) {}

}  // namespace zorfr::cli
