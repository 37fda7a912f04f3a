/*
 * Turns the words of the service command into an action, and works out what a gateway service
 * runs, logs and may share. ParseServiceCommand reads what a user types; ServiceCommandLine writes
 * the line the service manager stores, and ReadServiceCommandLine takes it apart again through the
 * same parser, so the options of both must stay in step. The rest maps gateway events to system
 * events, words the restart policy and finds clashes between services. The functions keep no state
 * and report problems in their return values.
 */
#include "tools/gateway/service.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"
#include "tools/gateway/core/network.h"

namespace zorfr::gateway {
namespace {

using tools::Quoted;

constexpr std::size_t LONGEST_NAME = 64;

struct Word {
    ServiceAction action;
    const char* word;
    const char* help;
};
// Both the parser and the help text come from this table, so a new action needs a row here.
constexpr Word WORDS[] = {
    {ServiceAction::INSTALL, "install", "install it: it starts with the machine"},
    {ServiceAction::UNINSTALL, "uninstall", "stop it and remove it (its log stays)"},
    {ServiceAction::START, "start", "start it and wait until it serves"},
    {ServiceAction::STOP, "stop", "stop it: the driver shut down, the ports closed"},
    {ServiceAction::PAUSE, "pause", "free the line and the Modbus port until continue"},
    {ServiceAction::CONTINUE, "continue", "serve again after a pause"},
    {ServiceAction::STATUS, "status", "state, config, log and restarts of each"},
    {ServiceAction::RUN, "run", "what the service manager runs (not for a console)"},
};

// The app's callbacks hold references to all three arguments, which must therefore outlive it.
// chosen stays empty until a subcommand's callback has run.
std::unique_ptr<CLI::App> BuildApp(ServiceCommand& command, std::optional<ServiceAction>& chosen,
                                   bool& config_given) {
    auto app = std::make_unique<CLI::App>(
        "zorfr-gateway as a Windows service: one service per serial line, each with its\n"
        "own name, config file and ports. Run it as an administrator.",
        "zorfr-gateway service");
    // Without arguments this removes CLI11's own help flag, so -h merely sets command.help and the
    // caller decides what to print.
    app->set_help_flag();
    app->require_subcommand(1, 1);
    app->add_flag("-h,--help", command.help, "this text")->disable_flag_override();
    tools::AddValue(*app, "--name", "NAME",
                    std::string("the service (default ") + DEFAULT_SERVICE_NAME + "; status: all)",
                    [&command](std::string_view, const std::string& value) {
                        command.name = value;
                        return CheckServiceName(value);
                    });
    tools::AddValue(*app, "--config", "FILE", "install: the config file it runs with",
                    [&command, &config_given](std::string_view what, const std::string& value) {
                        command.config = value;
                        config_given = true;
                        return value.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
                    });
    for (const Word& w : WORDS) {
        CLI::App* sub = app->add_subcommand(w.word, w.help);
        // Lets options stand behind the word: in "start --name hall2" the subcommand does not know
        // --name and passes it up to the app.
        sub->fallthrough();
        sub->callback([&chosen, w] { chosen = w.action; });
        if (w.action == ServiceAction::RUN) {
            // An empty group hides run from the help, yet it still parses, as the service
            // manager's command line needs it.
            sub->group("");
        }
    }
    return app;
}

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// A drive counts only with a separator behind it: C:\gw.ini is absolute, C:gw.ini is not. Network
// paths such as \\server\share count too.
bool IsAbsolute(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || path.starts_with("\\\\") || path.starts_with("//");
}

// 5000 gives "5 s", but 1500 gives "1500 ms", so nothing is rounded away.
std::string Seconds(uint32_t ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Only A to Z change, whatever the locale; other bytes stay as they are.
std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// COM12 and \\.\COM12 are one port; so are com5 and COM5.
std::string PortKey(const std::string& port) {
    const std::string lower = Lowercase(port);
    // The prefix is four characters long: \\.\COM12 becomes com12, the same key as COM12.
    return lower.starts_with("\\\\.\\") ? lower.substr(4) : lower;
}

}  // namespace

ParsedServiceCommand ParseServiceCommand(const std::vector<std::string_view>& args) {
    ParsedServiceCommand parsed;
    std::optional<ServiceAction> chosen;
    bool config_given = false;
    std::unique_ptr<CLI::App> app = BuildApp(parsed.command, chosen, config_given);
    // CLI11 takes a vector of arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help wins over a parse error, for example when no action word was given with it.
        if (parsed.command.help) {
            return parsed;
        }
        const std::string what = error.what();
        // The cases are told apart by the wording of CLI11's messages, so a CLI11 release that
        // rewords them changes what the user reads here.
        parsed.error = what.find("subcommand") != std::string::npos
                           ? "service needs one of: install uninstall start stop pause continue status"
                       : what.find("not expected") != std::string::npos
                           ? what + " (a service takes its settings from its config file)"
                           : what;
        return parsed;
    }
    if (parsed.command.help) {
        return parsed;
    }
    // BuildApp requires exactly one subcommand, so after a parse without an error its callback has
    // filled chosen.
    parsed.command.action = *chosen;
    const ServiceAction a = parsed.command.action;
    // run takes --config as well, since ServiceCommandLine puts it into the line the service
    // manager runs.
    if (config_given && a != ServiceAction::INSTALL && a != ServiceAction::RUN) {
        parsed.error = "--config is for install: the service keeps the config it was installed with";
        return parsed;
    }
    // For status the name stays empty, which stands for all services; the other actions fall back
    // to the default one.
    if (parsed.command.name.empty() && a != ServiceAction::STATUS) {
        parsed.command.name = DEFAULT_SERVICE_NAME;
    }
    return parsed;
}

std::string ServiceHelp() {
    ServiceCommand command;
    std::optional<ServiceAction> chosen;
    bool config_given = false;
    return BuildApp(command, chosen, config_given)->help() +
           "\nExamples:\n  zorfr-gateway service install --name hall2 --config hall2.ini\n"
           "  zorfr-gateway service start --name hall2\n  zorfr-gateway service status\n";
}

// The name also becomes a file name in DefaultServiceLog, so separators and spaces are refused:
// hall-2 passes, hall/2 does not. BuildApp runs this check on --name while parsing.
Refusal CheckServiceName(std::string_view name) {
    if (name.empty() || name.size() > LONGEST_NAME ||
        !std::all_of(name.begin(), name.end(), IsNameCharacter) || name.front() == '.') {
        return "--name: " + Quoted(name) + " is no service name (letters, digits, - _ . ; at most " +
               std::to_string(LONGEST_NAME) + ")";
    }
    return std::nullopt;
}

std::string QuoteArgument(std::string_view argument) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    // Backslashes are plain unless a quote follows them: then each is doubled.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two stand for the backslash and the third
        // escapes the quote. Before any other character the count is unchanged.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// Undoes QuoteArgument word by word. Spaces and tabs part words only outside quotes, and a pair of
// quotes with nothing between them gives an empty word.
std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        if (i == line.size()) {
            return words;
        }
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                } else {
                    quoted = !quoted;
                }
                // i is on the quote; the loop's own step moves past it.
                continue;
            }
            word.append(backslashes, '\\');
            // The run of backslashes may have ended at the line's end or at a separator. Stopping
            // here keeps line[i] in range and the separator out of the word.
            if (i == line.size() || (!quoted && (line[i] == ' ' || line[i] == '\t'))) {
                break;
            }
            word += line[i];
        }
        words.push_back(word);
    }
}

// A program in C:\Program Files is quoted, so its space does not split it: "C:\Program
// Files\gw.exe" service run --name hall2 --config C:\hall2.ini.
std::string ServiceCommandLine(const std::string& program, const std::string& name,
                               const std::string& config) {
    std::string line = QuoteArgument(program) + " service run --name " + QuoteArgument(name);
    return config.empty() ? line : line + " --config " + QuoteArgument(config);
}

std::optional<ServiceRun> ReadServiceCommandLine(std::string_view line) {
    const std::vector<std::string> words = SplitCommandLine(line);
    if (words.size() < 3 || words[1] != "service" || words[2] != "run") {
        return std::nullopt;
    }
    // Drops the program and "service", leaving what ParseServiceCommand expects, from "run" on.
    // These are views into words, which must stay alive and unchanged until the parse is done.
    std::vector<std::string_view> rest(words.begin() + 1, words.end());
    rest.erase(rest.begin());
    const ParsedServiceCommand parsed = ParseServiceCommand(rest);
    // A line with --help parses without an error but keeps the default action, status, and is
    // turned away here.
    if (parsed.error || parsed.command.action != ServiceAction::RUN) {
        return std::nullopt;
    }
    return ServiceRun{words[0], parsed.command.name, parsed.command.config};
}

// The separator is kept so that a file name can simply be appended: C:\gw\hall2.ini gives C:\gw\,
// and a bare hall2.ini gives an empty string.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string PathBeside(const std::string& folder, const std::string& path) {
    return IsAbsolute(path) || folder.empty() ? path : folder + path;
}

// A config given without a folder yields a bare file name, so an absolute path is needed for a log
// with a fixed place.
std::string DefaultServiceLog(const std::string& name, const std::string& config,
                              const std::string& program_folder) {
    return (config.empty() ? program_folder : FolderOf(config)) + name + ".log";
}

// Returns none for events that stay out of the system's log, such as a write that did not fail or
// a panel event without "answers".
std::optional<SystemEvent> SystemEventFor(const Event& event) {
    using enum SystemEventType;
    // A missing field, or one that is not a string, reads as empty, so it takes the branch for
    // "not given" below.
    const auto field = [&event](const char* key) {
        return event.fields.is_object() && event.fields.contains(key) && event.fields[key].is_string()
                   ? event.fields[key].get<std::string>()
                   : std::string();
    };
    if (event.kind == "start") {
        return field("warning").empty() ? SystemEvent{INFORMATION, EVENT_STARTED}
                                        : SystemEvent{WARNING, EVENT_WARNING};
    }
    if (event.kind == "stop") {
        return SystemEvent{INFORMATION, EVENT_STOPPED};
    }
    if (event.kind == "error") {
        return SystemEvent{FAILURE, EVENT_FAILED};
    }
    if (event.kind == "line") {
        const std::string what = field("event");
        // Whatever is not "open" counts as a failure, a line event without the field included.
        return what == "open" ? SystemEvent{INFORMATION, EVENT_LINE} : SystemEvent{FAILURE, EVENT_LINE};
    }
    if (event.kind == "panel" && event.fields.is_object() && event.fields.contains("answers")) {
        return event.fields["answers"] == true ? SystemEvent{INFORMATION, EVENT_PANEL}
                                               : SystemEvent{WARNING, EVENT_PANEL};
    }
    if (event.kind == "service") {
        // Any service event but "paused" is logged as continued, so a new kind needs a case of its
        // own.
        return SystemEvent{INFORMATION, field("event") == "paused" ? EVENT_PAUSED : EVENT_CONTINUED};
    }
    if (event.kind == "write" && field("result") == "failed") {
        return SystemEvent{WARNING, EVENT_WRITE_FAILED};
    }
    return std::nullopt;
}

std::string RecoveryText(const std::vector<RecoveryStep>& steps, uint32_t reset_s) {
    std::vector<std::string> restarts;
    for (const RecoveryStep& step : steps) {
        // The first step without a restart ends the list; steps behind it are not shown.
        if (!step.restart) {
            break;
        }
        restarts.push_back(Seconds(step.delay_ms));
    }
    if (restarts.empty()) {
        return "no restart after a failure";
    }
    std::string text = "restart after ";
    for (std::size_t k = 0; k < restarts.size(); ++k) {
        // Delays of 5000 and 30000 give "5 s, then 30 s"; a single one stands alone.
        text += (k == 0 ? "" : k + 1 == restarts.size() ? ", then " : ", ") + restarts[k];
    }
    // A reset time of 0 leaves the clause out. 86400 gives "1 day", 172800 "2 days", and 90000,
    // not a whole number of days, "90000 s".
    if (reset_s > 0) {
        text +=
            "; the count starts over after " +
            (reset_s % 86400 == 0 ? std::to_string(reset_s / 86400) + (reset_s == 86400 ? " day" : " days")
                                  : std::to_string(reset_s) + " s") +
            " without a failure";
    }
    return text;
}

namespace {

// A TCP port a service listens on, and the config key that sets it.
struct Listening {
    IpAddress address;
    uint16_t port;
    std::string_view key;
};

std::vector<Listening> ListeningOn(const ServedPorts& served) {
    std::vector<Listening> ports = {{served.listen_address, served.listen_port, "listen"}};
    // Port 0 means there is no status page, so it must not be compared as a port.
    if (served.http_port != 0) {
        ports.push_back({served.http_address, served.http_port, "http"});
    }
    return ports;
}

}  // namespace

// Reports only the first clash found, checking the serial line, the TCP ports and the log of each
// service in turn.
Refusal SharedPort(const ServedPorts& mine, const std::vector<ServedPorts>& others) {
    for (const ServedPorts& other : others) {
        // The list may hold this service's own entry, which would otherwise clash with itself.
        if (other.service == mine.service) {
            continue;
        }
        if (PortKey(other.serial_port) == PortKey(mine.serial_port)) {
            return "the service " + other.service + " already serves " + other.serial_port +
                   ": one service per serial line";
        }
        // The Modbus server and the status page alike: one port, one listener, whichever it serves.
        for (const Listening& taken : ListeningOn(other)) {
            for (const Listening& wanted : ListeningOn(mine)) {
                const bool same_address =
                    taken.address == wanted.address || taken.address.any() || wanted.address.any();
                if (taken.port == wanted.port && same_address) {
                    // taken.key words what the other service does with the port, while wanted.key
                    // names the setting to change in this one.
                    return "the service " + other.service +
                           (taken.key == "http" ? " already serves its status page on " : " already listens on ") +
                           EndpointText(taken.address, taken.port) + ": give this line another port (" +
                           std::string(wanted.key) + " = ...)";
                }
            }
        }
        // Two writers of one file would rotate it under each other.
        if (Lowercase(other.log) == Lowercase(mine.log)) {
            return "the service " + other.service + " already logs to " + other.log +
                   ": give this line a log of its own (log = ...)";
        }
    }
    return std::nullopt;
}

}  // namespace zorfr::gateway
