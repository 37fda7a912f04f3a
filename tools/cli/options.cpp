#include "tools/cli/options.h"

#include <array>

#include "tools/cli/arguments.h"

namespace zorfr::cli {
namespace {

using Refusal = std::optional<std::string>;

enum class Arity { NONE, GATES, PANEL, TOPIC };

struct CommandEntry {
    Command command;
    std::string_view name;
    Arity arity;
    bool needs_port;
};

constexpr std::array<CommandEntry, 8> COMMANDS = {{
    {Command::HELP, "help", Arity::TOPIC, false},
    {Command::INFO, "info", Arity::NONE, false},
    {Command::READ, "read", Arity::GATES, true},
    {Command::SETPOINTS, "setpoints", Arity::PANEL, true},
    {Command::START, "start", Arity::PANEL, true},
    {Command::STOP, "stop", Arity::PANEL, true},
    {Command::POLL, "poll", Arity::GATES, true},
    {Command::SCAN, "scan", Arity::NONE, true},
}};

// Which commands an option belongs to; ANY for every one.
constexpr unsigned Bit(Command command) {
    return 1u << static_cast<unsigned>(command);
}
constexpr unsigned ANY = ~0u;
constexpr unsigned START_STOP = Bit(Command::START) | Bit(Command::STOP);

struct OptionEntry {
    std::string_view short_name;
    std::string_view long_name;
    bool takes_value;
    unsigned scope;
    std::string_view scope_name;  // for the error when used elsewhere
    Refusal (*apply)(Options& options, std::string_view what, std::string_view value);
};

template <typename T, typename U>
Refusal Store(const Result<T>& parsed, U& target) {
    if (!parsed) {
        return parsed.error();
    }
    target = *parsed;
    return std::nullopt;
}

Refusal Flag(bool& target) {
    target = true;
    return std::nullopt;
}

constexpr int32_t LONGEST_TIMEOUT_MS = 60000;
constexpr int32_t LONGEST_INTERVAL_MS = 3600000;
constexpr int32_t MOST_ROUNDS = 1000000000;

// Sized by its entries, so a row cannot be left empty.
const OptionEntry OPTIONS[] = {
    {"-p", "--port", true, ANY, "",
     [](Options& o, std::string_view w, std::string_view v) { return Store(ParsePort(w, v), o.line.port); }},
    {"-b", "--baud", true, ANY, "",
     [](Options& o, std::string_view w, std::string_view v) { return Store(ParseBaud(w, v), o.line.baud); }},
    {"-d", "--data-bits", true, ANY, "",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseDataBits(w, v), o.line.data_bits);
     }},
    {"-P", "--parity", true, ANY, "",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseParity(w, v), o.line.parity);
     }},
    {"-s", "--stop-bits", true, ANY, "",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseStopBits(w, v), o.line.stop_bits);
     }},
    {"-t", "--timeout", true, ANY, "",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseNumber(w, v, 10, LONGEST_TIMEOUT_MS), o.line.timeout_ms);
     }},
    {"", "--driver", true, ANY, "",
     [](Options& o, std::string_view, std::string_view v) -> Refusal {
         o.driver = v;
         return v.empty() ? Refusal("--driver needs a path") : std::nullopt;
     }},
    {"", "--json", false, ANY, "",
     [](Options& o, std::string_view, std::string_view) { return Flag(o.json); }},
    {"-q", "--quiet", false, ANY, "",
     [](Options& o, std::string_view, std::string_view) { return Flag(o.quiet); }},
    {"-v", "--verbose", false, ANY, "",
     [](Options& o, std::string_view, std::string_view) { return Flag(o.verbose); }},
    {"-h", "--help", false, ANY, "",
     [](Options& o, std::string_view, std::string_view) { return Flag(o.help); }},
    {"-V", "--version", false, ANY, "",
     [](Options& o, std::string_view, std::string_view) { return Flag(o.version); }},
    {"-y", "--yes", false, START_STOP, "start and stop",
     [](Options& o, std::string_view, std::string_view) { return Flag(o.yes); }},
    {"-i", "--interval", true, Bit(Command::POLL), "poll",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseNumber(w, v, 0, LONGEST_INTERVAL_MS), o.interval_ms);
     }},
    {"-c", "--count", true, Bit(Command::POLL), "poll",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseNumber(w, v, 1, MOST_ROUNDS), o.count);
     }},
    {"", "--from", true, Bit(Command::SCAN), "scan",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseNumber(w, v, FIRST_PANEL, LAST_PANEL), o.from);
     }},
    {"", "--to", true, Bit(Command::SCAN), "scan",
     [](Options& o, std::string_view w, std::string_view v) {
         return Store(ParseNumber(w, v, FIRST_PANEL, LAST_PANEL), o.to);
     }},
};

const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& entry : COMMANDS) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

const CommandEntry& EntryOf(Command command) {
    for (const CommandEntry& entry : COMMANDS) {
        if (entry.command == command) {
            return entry;
        }
    }
    return COMMANDS[0];
}

// One option word as typed: its entry, the spelling to quote, and its value if it carries one.
struct Given {
    const OptionEntry* entry = nullptr;
    std::string_view spelling;
    std::optional<std::string_view> value;
};

Result<Given> SplitOption(std::string_view word) {
    const bool is_long = word.substr(0, 2) == "--";
    const std::size_t equals = is_long ? word.find('=') : std::string_view::npos;
    const std::string_view name = is_long ? word.substr(0, equals) : word.substr(0, 2);
    for (const OptionEntry& entry : OPTIONS) {
        if (name == (is_long ? entry.long_name : entry.short_name)) {
            Given given{&entry, name, std::nullopt};
            if (is_long && equals != std::string_view::npos) {
                given.value = word.substr(equals + 1);
            } else if (!is_long && word.size() > 2) {
                given.value = word.substr(2);
            }
            return given;
        }
    }
    return Failure{"unknown option '" + std::string(word) + "' (see --help)"};
}

// Takes the option's value from the word itself or the next one.
Refusal TakeOption(const std::vector<std::string_view>& args, std::size_t& i, Options& options,
                   std::vector<Given>& given) {
    Result<Given> option = SplitOption(args[i]);
    if (!option) {
        return option.error();
    }
    Given found = *option;
    if (!found.entry->takes_value && found.value) {
        return std::string(found.spelling) + " takes no value";
    }
    if (found.entry->takes_value && !found.value) {
        if (i + 1 == args.size()) {
            return std::string(found.spelling) + " needs a value";
        }
        found.value = args[++i];
    }
    given.push_back(found);
    return found.entry->apply(options, found.spelling, found.value.value_or(""));
}

Refusal TakeArguments(const CommandEntry& entry, const std::vector<std::string_view>& words,
                      Options& options) {
    const std::string name(entry.name);
    switch (entry.arity) {
        case Arity::NONE:
            return words.empty() ? Refusal()
                                 : name + " takes no arguments, not '" + std::string(words[0]) + "'";
        case Arity::GATES:
            if (words.empty()) {
                return name + " needs at least one GATE (e.g. 05I1; see " + name + " --help)";
            }
            options.gates.assign(words.begin(), words.end());
            return std::nullopt;
        case Arity::PANEL:
            if (words.size() != 1) {
                return name + " needs one PANEL (01-99)" +
                       (words.empty() ? std::string() : ", not " + std::to_string(words.size()));
            }
            return Store(ParsePanel(words[0]), options.panel);
        case Arity::TOPIC:
            if (words.size() > 1) {
                return "help takes one COMMAND at most";
            }
            if (!words.empty() && FindCommand(words[0]) == nullptr) {
                return "no command '" + std::string(words[0]) + "' (see --help)";
            }
            options.help_topic = words.empty() ? Command::NONE : FindCommand(words[0])->command;
            return std::nullopt;
    }
    return std::nullopt;
}

Refusal CheckScopes(const std::vector<Given>& given, Command command) {
    for (const Given& option : given) {
        if ((option.entry->scope & Bit(command)) == 0) {
            return std::string(option.spelling) + " is an option of " + std::string(option.entry->scope_name);
        }
    }
    return std::nullopt;
}

Refusal CheckCommand(const CommandEntry& entry, const Options& options) {
    if (entry.needs_port && options.line.port.empty()) {
        return std::string(entry.name) + " needs a port: -p COMn (or set ZORFR_PORT)";
    }
    if (options.from > options.to) {
        return "--from " + std::to_string(options.from) + " is after --to " + std::to_string(options.to);
    }
    return std::nullopt;
}

Refusal Finish(const std::vector<std::string_view>& words, const std::vector<Given>& given,
               Options& options) {
    if (options.quiet && options.verbose) {
        return "-q and -v exclude each other";
    }
    if (words.empty()) {
        const bool nothing_to_do = !options.help && !options.version;
        return nothing_to_do ? Refusal("no command (see --help)") : CheckScopes(given, Command::NONE);
    }
    const CommandEntry* entry = FindCommand(words[0]);
    if (entry == nullptr) {
        return "unknown command '" + std::string(words[0]) + "' (see --help)";
    }
    options.command = entry->command;
    if (Refusal refusal = CheckScopes(given, entry->command)) {
        return refusal;
    }
    if (options.help || options.version) {
        return std::nullopt;
    }
    const std::vector<std::string_view> arguments(words.begin() + 1, words.end());
    if (Refusal refusal = TakeArguments(*entry, arguments, options)) {
        return refusal;
    }
    return CheckCommand(*entry, options);
}

}  // namespace

Result<Options> ParseCommandLine(const std::vector<std::string_view>& args, std::string_view env_port) {
    Options options;
    if (!env_port.empty()) {
        if (Refusal refusal = Store(ParsePort("ZORFR_PORT", env_port), options.line.port)) {
            return Failure{*refusal};
        }
    }
    std::vector<std::string_view> words;
    std::vector<Given> given;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && word.size() > 1 && word[0] == '-') {
            if (Refusal refusal = TakeOption(args, i, options, given)) {
                return Failure{*refusal};
            }
        } else {
            words.push_back(word);
        }
    }
    if (Refusal refusal = Finish(words, given, options)) {
        return Failure{*refusal};
    }
    return options;
}

std::string_view CommandName(Command command) {
    return command == Command::NONE ? "zorfr-cli" : EntryOf(command).name;
}

int32_t TimeoutMs(const Options& options) {
    const int32_t fallback = options.command == Command::SCAN ? DEFAULT_SCAN_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
    return options.line.timeout_ms.value_or(fallback);
}

int32_t TimeoutTicks(int32_t milliseconds) {
    return (milliseconds + 9) / 10;
}

}  // namespace zorfr::cli
