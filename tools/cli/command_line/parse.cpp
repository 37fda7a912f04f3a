/*
 * Turns the words of a command line into options, settings and at most one error. ParseCommandLine
 * lets CLI11 parse them, has HandOver move options given before the command to the command itself,
 * and then runs Finish, which goes through left-over words, arguments, settings and the checks
 * that need all of these. The first Refusal ends the work, so later steps may rely on earlier
 * ones. Arguments come before settings because gates given as words become a command-line setting,
 * laid over those of the files. A missing port is reported only when nothing else is wrong.
 */
#include "tools/cli/command_line/parse.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "tools/cli/command_line/definitions.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/config_file.h"
#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

// CLI11's own wording for the two mistakes it finds itself, in the tool's.
std::string UsageLine(const CLI::ParseError& error) {
    // The cases are told apart by words in CLI11's own text, so this depends on its wording. A
    // flag's name is taken from before the first space and gets its dashes here, an option's from
    // before the colon. Text that fits neither case goes out unchanged.
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::size_t colon = text.find(':');
        if (text.find("flag override") != std::string::npos) {
            return "--" + text.substr(0, text.find(' ')) + " takes no value";
        }
        if (colon != std::string::npos && text.find("missing") != std::string::npos) {
            return text.substr(0, colon) + " needs a value";
        }
    }
    return text;
}

// "start and stop", "read, poll and scan".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names are joined by ", " and then " and "; one name stands alone, and an empty
        // list gives an empty text.
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// The commands that have the option.
std::string Owners(const CLI::App& app, const std::string& option) {
    // Given a filter, get_subcommands goes through all the defined commands; without one it would
    // give just those found on the line.
    std::vector<std::string> owners;
    for (const CLI::App* command :
         app.get_subcommands([](const CLI::App* c) { return !c->get_name().empty(); })) {
        if (command->get_option_no_throw(option) != nullptr) {
            owners.push_back(command->get_name());
        }
    }
    return Listed(owners);
}

// The command's options given before its name were collected by their copies on the tool; they go to the
// command now, or are refused when the command has no such option.
Refusal HandOver(CLI::App& app, CLI::App* command) {
    for (CLI::Option* copy :
         app.get_options([](const CLI::Option* o) { return o->get_group() == BEFORE_GROUP; })) {
        if (copy->count() == 0) {
            continue;
        }
        // With no command on the line there is no owner either, so the option is refused along
        // with the names of the commands that have it.
        CLI::Option* own = command != nullptr ? command->get_option_no_throw(copy->get_name()) : nullptr;
        if (own == nullptr) {
            return copy->get_name() + " is an option of " + Owners(app, copy->get_name());
        }
        // Values from before the command's name come first, then those after it, as if all had
        // been given in one place. CLI11 has already run its callbacks by now, so the option is
        // emptied, filled again and run by hand; a ParseError from that is caught in Parse.
        std::vector<std::string> values = copy->results();
        values.insert(values.end(), own->results().begin(), own->results().end());
        own->clear();
        own->add_result(values);
        own->run_callback();
    }
    return std::nullopt;
}

// Edits (a letter left out, added or changed) from one word to the other.
std::size_t Distance(std::string_view a, std::string_view b) {
    // One row of the edit table, updated in place: after pass i, row[j] is the distance from the
    // first i letters of `a` to the first j of `b`. It starts as 0, 1, 2 and so on, the letters to
    // add to an empty word.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are to leave a letter out, to add one, and to keep or change one.
            // The last needs the previous row's value at j - 1, which is overwritten by now, hence
            // `diagonal`. From "stat" to "start" it comes to 1, from "raed" to "read" to 2.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean 'read'?)" for a word a slip away from a command, else " (see --help)".
std::string CommandHint(const CommandList& commands, std::string_view word) {
    constexpr std::size_t MOST_SLIPS = 2;
    const CommandInfo* nearest = nullptr;
    std::size_t least = MOST_SLIPS + 1;
    for (const CommandInfo& info : commands) {
        const std::string_view name = CommandName(info.command);
        const std::size_t slips = Distance(word, name);
        // `least` starts at 3, so two slips are the most that pass, and a tie keeps the command
        // listed first. "stat" is 1 from "start" and 2 from "stop", so "start" is offered. The
        // second test keeps a very short name from being offered for a word that shares no letter
        // with it.
        if (slips < least && slips < name.size()) {
            least = slips;
            nearest = &info;
        }
    }
    return nearest != nullptr ? " (did you mean '" + std::string(CommandName(nearest->command)) + "'?)"
                              : " (see --help)";
}

Refusal CheckLeftOver(const CommandList& commands, const CLI::App& app, const CommandInfo* info) {
    // `true` takes in the words left over on the command as well as those on the tool.
    std::vector<std::string> left = app.remaining(true);
    // CLI11 passes on the "--" that ends the options.
    left.erase(std::remove(left.begin(), left.end(), "--"), left.end());
    if (left.empty()) {
        return std::nullopt;
    }
    const std::string& first = left.front();
    // A lone "-" counts as a word, not as an option. Only the first word left over is reported.
    if (first.size() > 1 && first[0] == '-') {
        return "unknown option " + Quoted(first) + " (see --help)";
    }
    if (info == nullptr) {
        return "unknown command " + Quoted(first) + CommandHint(commands, first);
    }
    // AddArguments defines no argument for Arity::NONE, so the words after such a command end up
    // here.
    return std::string(CommandName(info->command)) + " takes no arguments, not " + Quoted(first);
}

Refusal TakeArguments(const CommandList& commands, const CommandInfo& info,
                      const std::vector<std::string>& words, Options& options, Settings& command_line) {
    const std::string name(CommandName(info.command));
    switch (info.arity) {
        case Arity::NONE:
            return std::nullopt;
        case Arity::GATES:
            options.read.gates = words;
            return std::nullopt;
        case Arity::GATES_OR_SETTING:
            // Without words the setting stays unset, so gates from a config file remain in force;
            // CheckCommand refuses when there are none from either.
            if (!words.empty()) {
                command_line.poll_gates = {words, {Source::COMMAND_LINE, "", 0, name + " GATE..."}};
            }
            return std::nullopt;
        case Arity::PANEL: {
            // "start 5 6" gives "start needs one PANEL (01-99), not 2"; with no word at all the
            // count is left out.
            if (words.size() != 1) {
                return name + " needs one PANEL (01-99)" +
                       (words.empty() ? std::string() : ", not " + std::to_string(words.size()));
            }
            const Result<int> panel = ParsePanel(words.front());
            if (!panel) {
                return panel.error();
            }
            options.panel.panel = *panel;
            return std::nullopt;
        }
        case Arity::TOPIC: {
            if (words.size() > 1) {
                return "help takes one COMMAND at most";
            }
            // No word leaves the topic at NONE, while a word that names no command is refused with
            // a hint.
            const CommandInfo* topic = words.empty() ? nullptr : FindCommand(commands, words.front());
            if (!words.empty() && topic == nullptr) {
                return "no command " + Quoted(words.front()) + CommandHint(commands, words.front());
            }
            options.help_topic = topic != nullptr ? topic->command : Command::NONE;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Lowest first: zorfr-cli.ini, --config FILE, $ZORFR_PORT, the command line.
Refusal GatherSettings(const Environment& environment, const ArgumentParts& parts, Options& options) {
    Settings settings;
    // Lays one file over what has been gathered so far and notes it in `config_files`, so the
    // order of the calls decides which file wins. A file refused with an error is not noted.
    const auto read = [&](const std::string& path, Source source) -> Refusal {
        const Result<Settings> file = ReadConfigFile(path, source);
        if (!file) {
            return file.error();
        }
        Overlay(settings, *file);
        options.config_files.push_back({path, source, true});
        return std::nullopt;
    };
    if (!environment.site_file.empty()) {
        // The site file may be absent, which is noted as not read and is no error. A --config FILE
        // goes straight to ReadConfigFile.
        const bool present = ConfigFileExists(environment.site_file);
        if (!present) {
            options.config_files.push_back({environment.site_file, Source::SITE_FILE, false});
        } else if (Refusal refusal = read(environment.site_file, Source::SITE_FILE)) {
            return refusal;
        }
    }
    if (!parts.config_file.empty()) {
        if (Refusal refusal = read(parts.config_file, Source::CONFIG_FILE)) {
            return refusal;
        }
    }
    // An empty port counts as none given, so it does not hide one from a config file.
    if (!environment.port.empty()) {
        Settings from_environment;
        if (Refusal refusal = TakeSetting(from_environment, "port", "ZORFR_PORT", {environment.port},
                                          {Source::ENVIRONMENT, "", 0, "ZORFR_PORT"})) {
            return refusal;
        }
        Overlay(settings, from_environment);
    }
    // Laid over last, so the command line wins. `options.settings` is filled only after this, so a
    // refusal further up leaves it as it was.
    Overlay(settings, parts.command_line);
    options.settings = settings;
    return std::nullopt;
}

// The commands that talk to panels.
std::string Talkers(const CommandList& commands) {
    std::vector<std::string> names;
    for (const CommandInfo& info : commands) {
        if (info.talks) {
            names.emplace_back(CommandName(info.command));
        }
    }
    return Listed(names);
}

Refusal CheckCommand(const CommandList& commands, const CommandInfo& info, const Options& options) {
    const std::string name(CommandName(info.command));
    // --trace-file refuses an empty name, so a name in `trace.file` shows that it was given, and
    // the message can name the right option.
    if (options.trace.on && !info.talks) {
        return std::string(options.trace.file.empty() ? "--trace" : "--trace-file") + " is an option of " +
               Talkers(commands) + ": " + name + " talks to no panel";
    }
    // listen is let through by name, so it may write a capture whatever its `talks` says.
    if (!options.trace.capture.empty() && !info.talks && info.command != Command::LISTEN) {
        return "--capture is an option of " + Talkers(commands) + " and listen: " + name +
               " talks to no panel";
    }
    if (info.arity == Arity::GATES && options.read.gates.empty()) {
        return name + " needs at least one GATE (e.g. 05I1; see " + name + " --help)";
    }
    // Looks at the settings in force, so gates from the command line and from a config file both
    // count; GatherSettings has to run first.
    if (info.arity == Arity::GATES_OR_SETTING && !options.settings.poll_gates.value) {
        return name + " needs at least one GATE (e.g. 05I1), or gates in the [" + name + "] of a config file";
    }
    // From here on the checks do not ask which command it is: options that were not given keep
    // their defaults, an empty `csv` and a scan from 1 to 99, and those pass.
    if (options.poll.csv == "-" && options.output.json) {
        return "--csv - and --json would both write standard output: give --csv a file";
    }
    if (!options.poll.csv.empty() && options.poll.csv == options.poll.plot) {
        return "--csv and --plot name the same file";
    }
    if (options.scan.from > options.scan.to) {
        return "--from " + std::to_string(options.scan.from) + " is after --to " +
               std::to_string(options.scan.to);
    }
    return std::nullopt;
}

Refusal Parse(CLI::App& app, const std::vector<std::string_view>& args) {
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
        // Without a filter these are the commands found on the line, one at most. HandOver stays
        // inside the try because the callbacks it runs can throw as well.
        std::vector<CLI::App*> commands = app.get_subcommands();
        return HandOver(app, commands.empty() ? nullptr : commands.front());
    } catch (const CLI::ParseError& error) {
        return UsageLine(error);
    }
}

// Everything after the parse itself; `parsed.options.command` is known by now.
Refusal Finish(const CommandList& commands, const CLI::App& app, const Environment& environment,
               ArgumentParts& parts, Options& options) {
    const CommandInfo* info = FindCommand(commands, options.command);
    // Ahead of the other checks, so --help and --version still work beside an unknown word or with
    // no command.
    if (options.help || options.version) {
        return std::nullopt;
    }
    // Ahead of the "no command" test, so a mistyped command is named, with a hint, and not
    // reported as missing.
    if (Refusal refusal = CheckLeftOver(commands, app, info)) {
        return refusal;
    }
    if (options.output.quiet && options.output.verbose) {
        return "-q and -v exclude each other";
    }
    if (info == nullptr) {
        return "no command (see --help)";
    }
    if (Refusal refusal = TakeArguments(commands, *info, parts.words, options, parts.command_line)) {
        return refusal;
    }
    if (info->command == Command::HELP) {
        return std::nullopt;  // a broken config file must not keep anyone from the help
    }
    if (Refusal refusal = GatherSettings(environment, parts, options)) {
        return refusal;
    }
    return CheckCommand(commands, *info, options);
}

}  // namespace

ParsedArguments ParseCommandLine(const std::vector<std::string_view>& args, const CommandList& commands,
                                 const Environment& environment) {
    // Declared before `app`, which keeps references to both: locals are destroyed in reverse
    // order, so the app goes first.
    ParsedArguments parsed;
    ArgumentParts parts;
    const std::unique_ptr<CLI::App> app = BuildApp(commands, parsed.options, parts);
    parsed.error = Parse(*app, args);
    const std::vector<CLI::App*> given = app->get_subcommands();
    const CommandInfo* info = given.empty() ? nullptr : FindCommand(commands, given.front()->get_name());
    // Set after a failed parse too, as far as CLI11 got to a command's name, so the caller can
    // tell which command the error belongs to.
    parsed.options.command = info != nullptr ? info->command : Command::NONE;
    // A --json seen before the error counts, so the error is a JSON document too.
    parsed.options.output.json = parsed.options.output.json || app->get_option("--json")->count() > 0;
    if (!parsed.error) {
        parsed.error = Finish(commands, *app, environment, parts, parsed.options);
    }
    // Last, so that the tool can list the PC's ports with it.
    const Options& options = parsed.options;
    if (!parsed.error && !options.help && !options.version && info != nullptr && info->talks &&
        !options.settings.port.value) {
        parsed.error = std::string(CommandName(info->command)) +
                       " needs a port: -p COMn (or ZORFR_PORT, or port in a config file)";
        // Sets this error apart from the others: it is true only when the rest of the line is in
        // order.
        parsed.needs_port = true;
    }
    return parsed;
}

}  // namespace zorfr::cli
