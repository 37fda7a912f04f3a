/*
 * Builds the help and version texts from the same command table and CLI11 definitions that the
 * parser uses, so that names, value types and descriptions are written once. HelpText builds an
 * app without parsing anything, then hands it to ToolHelp or CommandHelp, which walk its options
 * and subcommands. Both compose their text from shared pieces: OptionLine for an option, Synopsis
 * for a command's usage, and fixed paragraphs. HelpOrVersion decides whether the command line asks
 * for one of these texts at all, and wraps help to the console's width.
 */
#include "tools/cli/commands/help_text.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "tools/cli/command_line/definitions.h"
#include "tools/cli/commands/table.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/console/wrapped.h"

namespace zorfr::cli {
namespace {

// Option names of up to 22 characters share a line with their description. Descriptions start at
// column 25, counting the two leading spaces, and that is why continuation lines are indented by
// NAME_COLUMN + 2.
constexpr std::size_t NAME_COLUMN = 23;
// The same scheme for the command list: a synopsis of up to 30 characters keeps its summary beside
// it.
constexpr std::size_t SYNOPSIS_COLUMN = 31;

constexpr std::string_view USAGE = "usage: zorfr-cli [options] ";

constexpr std::string_view LINE_HEADING =
    "Line options (defaults: the driver's own, 9600 8E1, read with the info request; a config file may\n"
    "set them):\n";

constexpr std::string_view OPTION_PLACES =
    "Options go before or after the command, with their value as the next word, after '=' (long ones)\n"
    "or joined to a short one (-pCOM3).\n";

constexpr std::string_view CONFIG_FILES =
    "Config files: zorfr-cli.ini beside zorfr-cli.exe (read when it is there) and --config FILE hold a\n"
    "site's settings, one a line, named as the long options; poll's gates go under [poll]:\n"
    "  ; hall 2, the laptop's RS-422 adapter\n"
    "  port = COM3\n"
    "  timeout = 500\n"
    "  [poll]\n"
    "  gates = 05I1 05P1 05T2\n"
    "The command line wins over $ZORFR_PORT, which wins over --config FILE, which wins over\n"
    "zorfr-cli.ini. 'zorfr-cli config' shows the settings in force and where each comes from.\n";

constexpr std::string_view EXIT_STATUS =
    "Exit status: 0 done; 1 rejected (by the driver or the panel, or not confirmed); 2 failed (no answer,\n"
    "the port or the driver); for several gates the worst; 64 bad usage (one line on standard error);\n"
    "130 stopped by Ctrl-C; 141 the reader of the output went away (a pipe closed).\n";

// Fills up to width but always adds at least one space, so text that is too long still stays apart
// from what follows: at width 23, 10 characters become 23 and 30 become 31.
std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(std::max(padded.size() + 1, width), ' ');
    return padded;
}

// "  -p, --port PORT        COM1, ...", later lines of the description under its first.
std::string OptionLine(const CLI::Option& option) {
    std::string names;
    for (const std::string& name : option.get_snames()) {
        names += "-" + name + ", ";
    }
    for (const std::string& name : option.get_lnames()) {
        names += "--" + name + ", ";
    }
    // Drops the ", " left after the last name. The option must have at least one short or long
    // name, or there would be nothing to cut.
    names.resize(names.size() - 2);
    // A flag takes no value, so no value name is shown for it.
    if (!IsFlag(option)) {
        names += " " + option.get_type_name();
    }
    // Names too long for their column put the description under them.
    std::string text = "  " + (names.size() < NAME_COLUMN ? Padded(names, NAME_COLUMN)
                                                          : names + "\n" + std::string(NAME_COLUMN + 2, ' '));
    // Each line break in a description is followed by the indent, which keeps later lines under
    // the first.
    for (const char c : option.get_description()) {
        text += c;
        text += c == '\n' ? std::string(NAME_COLUMN + 2, ' ') : "";
    }
    return text + "\n";
}

std::string Group(const CLI::App& app, std::string_view group) {
    std::string text;
    for (const CLI::Option* option :
         app.get_options([group](const CLI::Option* o) { return o->get_group() == group; })) {
        text += OptionLine(*option);
    }
    return text;
}

// The command's own options, as they may follow its name.
std::vector<const CLI::Option*> OwnOptions(const CLI::App& command) {
    // Positional arguments are left out because Synopsis shows them through the command's arity.
    return command.get_options([](const CLI::Option* o) { return o->nonpositional(); });
}

// "poll [GATE...] [-i MS] [-c N]"
std::string Synopsis(const CLI::App& command, const CommandInfo& info) {
    // Indexed by the numeric value of Arity, so the entries must stay in the order of that enum,
    // and a new arity needs an entry here.
    static constexpr std::string_view ARGUMENTS[] = {"", " GATE...", " [GATE...]", " PANEL", " [COMMAND]"};
    std::string text =
        std::string(CommandName(info.command)) + std::string(ARGUMENTS[static_cast<int>(info.arity)]);
    for (const CLI::Option* option : OwnOptions(command)) {
        // The first short name is preferred to keep the synopsis narrow; the first long name is
        // used only when there is no short one.
        const std::string name = option->get_snames().empty() ? "--" + option->get_lnames().front()
                                                              : "-" + option->get_snames().front();
        text += " [" + name + (IsFlag(*option) ? "" : " " + option->get_type_name()) + "]";
    }
    return text;
}

std::string GateList() {
    std::string text =
        "Gates: two panel digits, a type and an index, as the host writes them (05T2 is panel 05,\n"
        "temperature 2):\n";
    const std::vector<GateKind>& kinds = GateKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const GateKind& kind = kinds[i];
        const std::string unit = kind.unit.empty() ? "" : " (" + std::string(kind.unit) + ")";
        const std::string entry = "NN" + std::string(1, kind.type) + std::to_string(kind.index) + " " +
                                  std::string(kind.name) + unit;
        // Kinds are set two to a line: an even index is padded to 44 characters, an odd one ends
        // the line. The closing NNS1 line is appended directly, so it starts on a line of its own
        // only when the number of kinds is even.
        text += i % 2 == 0 ? "  " + Padded(entry, 44) : entry + "\n";
    }
    return text + "  NNS1 the set-point block (setpoints)        NNR  start/stop (start, stop)\n";
}

std::string ToolHelp(const CLI::App& app) {
    std::string text = std::string(USAGE) + "COMMAND [ARGS...]\n" + app.get_description() + "\n\nCommands:\n";
    for (const CommandInfo& info : CommandTable()) {
        // CLI11 throws when a subcommand is not found, so the app must have been built from this
        // same table, as HelpText does.
        const CLI::App& command = *app.get_subcommand(std::string(CommandName(info.command)));
        // A synopsis too long for its column puts the summary under it, as an option's names do.
        const std::string synopsis = Synopsis(command, info);
        text +=
            "  " +
            (synopsis.size() < SYNOPSIS_COLUMN ? Padded(synopsis, SYNOPSIS_COLUMN)
                                               : synopsis + "\n" + std::string(SYNOPSIS_COLUMN + 2, ' ')) +
            std::string(info.summary) + "\n";
    }
    text += "\n" + std::string(LINE_HEADING) + Group(app, LINE_GROUP) + "\n" + std::string(OTHER_GROUP) +
            ":\n" + Group(app, OTHER_GROUP) + std::string(OPTION_PLACES) + "\n" + std::string(CONFIG_FILES) +
            "\n";
    return text + GateList() + "\n" + std::string(EXIT_STATUS);
}

std::string CommandHelp(const CLI::App& app, const CommandInfo& info) {
    const CLI::App& command = *app.get_subcommand(std::string(CommandName(info.command)));
    std::string text =
        std::string(USAGE) + Synopsis(command, info) + "\n\n" + std::string(info.details) + "\n";
    const std::vector<const CLI::Option*> own = OwnOptions(command);
    if (!own.empty()) {
        text += "Options of " + std::string(CommandName(info.command)) + ":\n";
        for (const CLI::Option* option : own) {
            text += OptionLine(*option);
        }
        text += "\n";
    }
    // The config command opens no port, but it reports the line settings, so their options belong
    // in its help too.
    if (info.talks || info.command == Command::CONFIG) {
        text += std::string(LINE_HEADING) + Group(app, LINE_GROUP) + "\n";
    }
    return text + std::string(EXIT_STATUS);
}

}  // namespace

// The app is built only to be asked for its names and descriptions. BuildApp takes options and
// parts by reference; declared before the app, they are destroyed after it.
std::string HelpText(Command command) {
    Options options;
    ArgumentParts parts;
    const std::unique_ptr<CLI::App> app = BuildApp(CommandTable(), options, parts);
    const CommandInfo* info = FindCommand(CommandTable(), command);
    // No table entry, as for Command::NONE, means the whole tool's help.
    return info == nullptr ? ToolHelp(*app) : CommandHelp(*app, *info);
}

std::string VersionText() {
    return "zorfr-cli " + std::string(CLI_VERSION) + "\n";
}

// The order decides when several are asked for: --help comes first and takes the topic from the
// command on the line, then the help command with its own topic, then --version. So --help
// together with --version prints help.
std::optional<std::string> HelpOrVersion(const Options& options, int width) {
    if (options.help) {
        return tools::FittedToConsole(HelpText(options.command), width);
    }
    if (options.command == Command::HELP) {
        return tools::FittedToConsole(HelpText(options.help_topic), width);
    }
    if (options.version) {
        return VersionText();
    }
    return std::nullopt;
}

}  // namespace zorfr::cli
