/*
 * Turns the gateway's arguments, environment and config files into one GatewayOptions, and writes
 * the help, the warnings and the settings table about them. ParseGatewayLine runs CLI11 first, but
 * the callbacks for settings only collect values in Parts, because the config files they override
 * have not been read yet. Resolve then applies the sources from the lowest precedence to the
 * highest and checks the whole at the end. The map command takes a shorter path that reads no
 * file. SettingWarnings and DescribeSettings work on the finished options, with the driver's
 * defaults filling the gaps in the line.
 */
#include "tools/gateway/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "panel/commands.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/config_file.h"
#include "tools/common/values.h"
#include "tools/gateway/core/register_map.h"

namespace zorfr::gateway {
namespace {

constexpr std::string_view SECTION = "gateway";
constexpr std::string_view MQTT_SECTION = "mqtt";
constexpr std::size_t NAME_WIDTH = 19;  // check-config's first column: the longest setting's name and two

// Holds what the command line gave until the lower sources are in. The callbacks BuildApp sets
// keep references to it, so it must live as long as the app is used for parsing.
struct Parts {
    tools::Settings command_line;
    std::vector<std::pair<std::string, std::string>> gateway;  // key, value, in order given
    std::vector<std::pair<std::string, std::string>> mqtt;     // [mqtt] key, value, in order given
    std::string config_file;
    bool map = false;
    bool check = false;
    bool csv = false;
    bool json = false;
    // Unset when --units was not given; an empty text is a different case, which ParseUnitList
    // refuses.
    std::optional<std::string> units;
    bool mqtt_map = false;
};

void AddGatewayOptions(CLI::App& app, Parts& parts) {
    for (const GatewayKey& key : GatewayKeys()) {
        const std::string name = "--" + std::string(key.key);
        // This callback takes any text. TakeGatewaySetting judges it later, when Resolve or the
        // map branch of ParseGatewayLine applies it. The key is captured by copy, so it does not
        // depend on the loop variable.
        tools::AddValue(app, name, key.label, key.help,
                        [&parts, key](std::string_view, const std::string& value) {
                            parts.gateway.emplace_back(std::string(key.key), value);
                            return Refusal();
                        })
            ->group("Gateway options");
    }
    for (const MqttKey& key : MqttKeys()) {
        // A key without an option name cannot be given on the command line and is left to the
        // other sources.
        if (key.option.empty()) {
            continue;
        }
        tools::AddValue(app, std::string(key.option), key.label, key.help,
                        [&parts, key](std::string_view, const std::string& value) {
                            parts.mqtt.emplace_back(std::string(key.key), value);
                            return Refusal();
                        })
            ->group("MQTT options");
    }
}

// The account from the environment, over the config files; the command line has no password option.
Refusal TakeMqttEnvironment(const GatewayEnvironment& env, MqttSettings& mqtt) {
    const std::pair<std::string_view, const std::string*> variables[] = {
        {MQTT_USER_VARIABLE, &env.mqtt_user}, {MQTT_PASSWORD_VARIABLE, &env.mqtt_password}};
    for (const auto& [variable, value] : variables) {
        // An empty variable counts as unset, so it does not wipe out an account that a config file
        // gave.
        if (value->empty()) {
            continue;
        }
        const std::string key = variable == MQTT_USER_VARIABLE ? "user" : "password";
        // The variable's name is passed twice: as the name to show in an error and as the origin
        // to remember.
        if (Refusal refusal = TakeMqttSetting(mqtt, key, variable, *value, std::string(variable))) {
            return refusal;
        }
    }
    return std::nullopt;
}

// Apart from --config, which Resolve needs later, these options write straight into the result.
// ReadFile hands the config reader only the line and gateway settings, so for these there is no
// precedence to settle.
void AddOtherOptions(CLI::App& app, GatewayOptions& options, Parts& parts) {
    tools::AddValue(app, "--config", "FILE", "settings from FILE, over those of zorfr-gateway.ini",
                    [&parts](std::string_view, const std::string& value) {
                        parts.config_file = value;
                        return Refusal();
                    })
        ->group("Other options");
    tools::AddValue(app, "--driver", "PATH",
                    "the zorfr.dll to load (default: the one beside zorfr-gateway.exe)",
                    [&options](std::string_view what, const std::string& value) {
                        options.driver = value;
                        return value.empty() ? Refusal(std::string(what) + " needs a path") : Refusal();
                    })
        ->group("Other options");
    // Disabling the override makes the flag a plain switch: --quiet=false is an error and not a
    // way to give it a value.
    app.add_flag("-q,--quiet", options.quiet, "only the status line and errors on the console")
        ->disable_flag_override()
        ->group("Other options");
    app.add_flag("-v,--verbose", options.verbose, "also each exception answered and the driver's messages")
        ->disable_flag_override()
        ->group("Other options");
    app.add_flag("-h,--help", options.help, "this text")->disable_flag_override()->group("Other options");
    app.add_flag("-V,--version", options.version, "the gateway's version")
        ->disable_flag_override()
        ->group("Other options");
}

// Serves both the parse and the help, so the two list the same options. The callbacks hold
// references to options and parts, and both must outlive the use of the app.
std::unique_ptr<CLI::App> BuildApp(GatewayOptions& options, Parts& parts) {
    auto app = std::make_unique<CLI::App>(
        "Serves compressor control panels on a serial line as a Modbus TCP server, through zorfr.dll\n"
        "loaded as a host loads it. Unit id = panel number; unit 0 or 255 = the gateway's own status.",
        "zorfr-gateway");
    // Without arguments this removes CLI11's own help flag, which would clash with the -h that
    // AddOtherOptions adds. It has to come before that call, and before the subcommands are made,
    // since they inherit the parent's help flag.
    app->set_help_flag();
    // No subcommand means serving; more than one is an error.
    app->require_subcommand(0, 1);
    tools::AddSettingOptions(*app, parts.command_line, "Line options (as zorfr-cli's)");
    AddGatewayOptions(*app, parts);
    AddOtherOptions(*app, options, parts);
    CLI::App* map = app->add_subcommand("map", "print the register map (a table; --csv or --json)");
    map->add_flag("--csv", parts.csv, "as CSV")->disable_flag_override();
    map->add_flag("--json", parts.json, "as JSON")->disable_flag_override();
    map->add_flag("--mqtt", parts.mqtt_map, "the MQTT topics instead of the registers")
        ->disable_flag_override();
    tools::AddValue(*map, "--units", "LIST", "a row per unit and point, for these units (e.g. 5,6 or 0,1-3)",
                    [&parts](std::string_view, const std::string& value) {
                        parts.units = value;
                        return Refusal();
                    });
    // Lets the main command's options follow the word map too. Without it, map -h would be an
    // unknown option, as the subcommand has no help flag of its own.
    map->fallthrough();
    // Runs only when the subcommand was given, which is how ParseGatewayLine learns which command
    // to set.
    map->callback([&parts] { parts.map = true; });
    CLI::App* check = app->add_subcommand("check-config", "check the settings and show each with its origin");
    check->fallthrough();
    check->callback([&parts] { parts.check = true; });
    return app;
}

Refusal ReadFile(const std::string& path, tools::Source source, GatewayOptions& options) {
    // Binary mode passes the file's bytes on unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "cannot read the config file " + path;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // A fresh Settings for this file alone, because ReadGatewayConfigText replaces the whole of
    // it; reading into options.line directly would lose what an earlier file had set.
    tools::Settings line;
    if (Refusal refusal = ReadGatewayConfigText(text.str(), path, source, line, options.gateway)) {
        return refusal;
    }
    tools::Overlay(options.line, line);
    // Reached only when the whole file was accepted, so the list names the files whose settings
    // are in force.
    options.config_files.push_back(path);
    return std::nullopt;
}

Refusal ReadFiles(const Parts& parts, const GatewayEnvironment& env, GatewayOptions& options) {
    // The site file is optional and is skipped when it does not exist. A --config file was asked
    // for by name, so ReadFile refuses when it cannot be opened.
    if (!env.site_file.empty() && tools::ConfigFileExists(env.site_file)) {
        if (Refusal refusal = ReadFile(env.site_file, tools::Source::SITE_FILE, options)) {
            return refusal;
        }
    }
    if (!parts.config_file.empty()) {
        return ReadFile(parts.config_file, tools::Source::CONFIG_FILE, options);
    }
    return std::nullopt;
}

// The order of the steps is the precedence: files, environment, command line. With port = COM3 in
// a file, COM4 in the environment and -p COM5, the result is COM5 with the command line as its
// origin. The first refusal ends the work and leaves options partly filled, so use them only when
// nothing is returned.
Refusal Resolve(const Parts& parts, const GatewayEnvironment& env, GatewayOptions& options) {
    if (Refusal refusal = ReadFiles(parts, env, options)) {
        return refusal;
    }
    if (!env.port.empty()) {
        tools::Settings from_env;
        if (Refusal refusal = tools::TakeSetting(from_env, "port", "ZORFR_PORT", {env.port},
                                                 {tools::Source::ENVIRONMENT, "", 0, "ZORFR_PORT"})) {
            return refusal;
        }
        tools::Overlay(options.line, from_env);
    }
    tools::Overlay(options.line, parts.command_line);
    for (const auto& [key, value] : parts.gateway) {
        if (Refusal refusal =
                TakeGatewaySetting(options.gateway, key, "--" + key, value, "command line (--" + key + ")")) {
            return refusal;
        }
    }
    // Placed between the files, already read, and the command line's MQTT options below, so a user
    // name given as an option still wins over the variable.
    if (Refusal refusal = TakeMqttEnvironment(env, options.gateway.mqtt)) {
        return refusal;
    }
    for (const auto& [key, value] : parts.mqtt) {
        // Rebuilds the option's spelling from the key for messages: broker is plain --mqtt, while
        // topic-prefix is --mqtt-topic-prefix.
        const std::string option = key == "broker" ? "--mqtt" : "--mqtt-" + key;
        if (Refusal refusal =
                TakeMqttSetting(options.gateway.mqtt, key, option, value, "command line (" + option + ")")) {
            return refusal;
        }
    }
    // Both checks wait until the sources are merged; run earlier, they could refuse a combination
    // that a later source puts right.
    if (Refusal refusal = CheckMqttSettings(options.gateway.mqtt)) {
        return refusal;
    }
    return CheckGatewaySettings(options.gateway);
}

}  // namespace

std::optional<std::string> ReadGatewayConfigText(const std::string& text, const std::string& name,
                                                 tools::Source source, tools::Settings& line,
                                                 GatewaySettings& gateway) {
    // Keys in these two sections go to the callbacks, which write into gateway through a reference
    // as the text is read. A key refused further down therefore leaves the earlier ones applied,
    // whereas line is assigned only after the whole text was accepted.
    const std::vector<tools::SectionOwner> owners = {
        {std::string(SECTION),
         [&gateway](const std::string& key, const std::string& value, const tools::Origin& origin) {
             return TakeGatewaySetting(gateway, key, key, value, tools::OriginText(origin));
         }},
        {std::string(MQTT_SECTION),
         [&gateway](const std::string& key, const std::string& value, const tools::Origin& origin) {
             return TakeMqttSetting(gateway.mqtt, key, key, value, tools::OriginText(origin));
         }},
    };
    const Result<tools::Settings> settings = tools::ReadConfigText(text, name, source, owners);
    if (!settings) {
        return settings.error();
    }
    line = *settings;
    return std::nullopt;
}

ParsedGatewayLine ParseGatewayLine(const std::vector<std::string_view>& args, const GatewayEnvironment& env) {
    ParsedGatewayLine parsed;
    Parts parts;
    std::unique_ptr<CLI::App> app = BuildApp(parsed.options, parts);
    // CLI11's vector form of parse takes the arguments last first. The program's own name must not
    // be among them, as it would be read as an argument.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::ParseError& error) {
        parsed.error = error.what();
        return parsed;
    }
    GatewayOptions& options = parsed.options;
    options.command = parts.map     ? GatewayCommand::MAP
                      : parts.check ? GatewayCommand::CHECK_CONFIG
                                    : GatewayCommand::SERVE;
    options.map_format = parts.json ? MapFormat::JSON : parts.csv ? MapFormat::CSV : MapFormat::TABLE;
    // These conflicts are found here and not by CLI11, so they are reported even when --help is
    // given as well.
    if (parts.csv && parts.json) {
        parsed.error = "map takes --csv or --json, not both";
        return parsed;
    }
    options.map_mqtt = parts.mqtt_map;
    if (parts.mqtt_map && (parts.csv || parts.json)) {
        parsed.error = "map --mqtt prints a table only (no --csv or --json)";
        return parsed;
    }
    // Returns before a file or variable is looked at, so help and version work even when a config
    // file would be refused.
    if (options.help || options.version) {
        return parsed;
    }
    if (options.command == GatewayCommand::MAP) {
        // The map needs no line, only the settings that change its layout.
        for (const auto& [key, value] : parts.gateway) {
            // Other gateway options are neither applied nor checked for the map. Testing
            // parsed.error first keeps the first refusal, which a later setting that is accepted
            // would otherwise overwrite with none.
            if ((key == "word-order" || key == "holding-registers") && !parsed.error) {
                parsed.error = TakeGatewaySetting(options.gateway, key, "--" + key, value, "command line");
            }
        }
        if (parts.units && !parsed.error) {
            // Without --units, map_units stays empty.
            const Result<std::vector<int>> units = ParseUnitList("--units", *parts.units);
            parsed.error = units ? std::nullopt : std::optional<std::string>(units.error());
            options.map_units = units ? *units : std::vector<int>{};
        }
        for (const auto& [key, value] : parts.mqtt) {
            if (!parsed.error && (key == "topic-prefix" || key == "discovery-prefix")) {
                parsed.error =
                    TakeMqttSetting(options.gateway.mqtt, key, "--mqtt-" + key, value, "command line");
            }
        }
        return parsed;
    }
    parsed.error = Resolve(parts, env, options);
    // Only serving is refused without a port; check-config goes on, and DescribeSettings shows
    // "(none)".
    if (!parsed.error && options.command == GatewayCommand::SERVE && !options.line.port.value) {
        parsed.error = "no port: give -p COM5 (or $ZORFR_PORT, or port = COM5 in a config file)";
    }
    return parsed;
}

Result<std::vector<int>> ParseUnitList(std::string_view what, std::string_view text) {
    std::vector<int> units;
    std::string word;
    // The added comma ends the last word, so the loop needs no extra step after it. "0,1-3" is
    // split into 0 and 1-3, which become the units 0, 1, 2 and 3. Empty words, as between a comma
    // and a space, are skipped. Since spaces separate too, a range cannot be written with spaces
    // inside.
    const std::string all = std::string(text) + ",";
    for (const char c : all) {
        if (c != ',' && c != ' ' && c != '\t') {
            word += c;
            continue;
        }
        // These two are the gateway's own units and not panel numbers, so they are picked out
        // before ParsePanelList sees the word.
        if (word == "0" || word == "255") {
            units.push_back(std::stoi(word));
        } else if (!word.empty()) {
            const Result<std::vector<int>> panels = ParsePanelList(what, word);
            if (!panels) {
                return Failure{std::string(what) + ": " + tools::Quoted(word) +
                               " is no unit (a panel 1-99 or a range of them, or the gateway's 0 or 255)"};
            }
            // Units keep the order in which they were given, and a panel named in two words is
            // kept twice.
            units.insert(units.end(), panels->begin(), panels->end());
        }
        word.clear();
    }
    // Reached when the text is empty or holds separators only.
    if (units.empty()) {
        return Failure{std::string(what) + " needs at least one unit"};
    }
    return units;
}

MapOptions MapOptionsOf(const GatewayOptions& options) {
    // Filled by position, so this order must follow the fields of MapOptions.
    return {options.map_format, options.gateway.order, options.gateway.holding_as_input, options.map_units};
}

namespace {

// A command's help: its usage, what it does, its own options, and the examples.
std::string SubcommandHelp(const CLI::App& command, const std::string& usage, const std::string& more) {
    std::string text = usage + "\n" + command.get_description() + "\n";
    // Leaves out positionals, options that have a short name only, and help.
    for (const CLI::Option* option : command.get_options([](const CLI::Option* o) {
             return o->nonpositional() && !o->get_lnames().empty() && o->get_lnames().front() != "help";
         })) {
        std::string names = "--" + option->get_lnames().front();
        names += tools::IsFlag(*option) ? "" : " " + option->get_type_name();
        // Pads to column 14 or to two spaces past the names, whichever is more: "--csv" grows from
        // 5 to 14 characters, and names of 20 grow to 22, so a description never touches them.
        names.resize(std::max<std::size_t>(names.size() + 2, 14), ' ');
        text += "  " + names + option->get_description() + "\n";
    }
    return text + more;
}

}  // namespace

// Builds an app of its own that is asked for its texts and never parsed. The local options and
// parts are there because BuildApp's callbacks need something to refer to.
std::string GatewayHelp(GatewayCommand command) {
    Parts parts;
    GatewayOptions options;
    std::unique_ptr<CLI::App> app = BuildApp(options, parts);
    if (command == GatewayCommand::MAP) {
        return SubcommandHelp(*app->get_subcommand("map"), "usage: zorfr-gateway [options] map [OPTIONS]",
                              "The gateway's options that shape the map (--word-order, for one) go before "
                              "it.\n\nExamples:\n  zorfr-gateway map\n  zorfr-gateway --word-order "
                              "low-first map --csv\n");
    }
    if (command == GatewayCommand::CHECK_CONFIG) {
        return SubcommandHelp(*app->get_subcommand("check-config"),
                              "usage: zorfr-gateway [options] check-config",
                              "The options are those of serving (zorfr-gateway --help).\n\nExample:\n"
                              "  zorfr-gateway --config hall2.ini check-config\n");
    }
    // Two spaces at least after the longest option's names (--mqtt-temperature-unit F|C): a console's
    // wrapping finds the description's column by that gap.
    app->get_formatter()->column_width(31);
    return app->help() +
           "\nExamples:\n  zorfr-gateway -p COM5 --panels 5,6 --listen 127.0.0.1:1502\n"
           "  zorfr-gateway -p COM5 --panels 5,6 --mqtt 10.0.0.5:1883\n"
           "  zorfr-gateway map --csv --units 5,6\n  zorfr-gateway --config hall2.ini check-config\n"
           "  zorfr-gateway service install --name hall2 --config hall2.ini\n"
           "    (a Windows service: zorfr-gateway service --help)\n";
}

namespace {

// The time one character takes on the line: a start bit, the data bits, a parity bit unless the
// code is 0, and the stop bits that the code stands for. 8E1 makes 1 + 8 + 1 + 1 = 11 bits, which
// at 9600 baud is 11 * 1000 / 9600, about 1.15 ms.
double CharMs(const LineSettings& line) {
    const double stop = line.stop_bits == 0 ? 1 : line.stop_bits == 1 ? 1.5 : 2;
    const double bits = 1 + line.data_bits + (line.parity != 0 ? 1 : 0) + stop;
    // A baud rate of 0 gives 0 and not a division by zero; the estimate then holds only the
    // pauses.
    return line.baud == 0 ? 0 : bits * 1000.0 / line.baud;
}

// Adds command and reply, since one follows the other on the line. With 8E1 at 9600 baud, 20 bytes
// in all add about 23 ms to the pause. Time the panel needs before it answers is not counted. The
// index is used unchecked, so it must be one of PanelGates.
double GateMs(std::size_t gate, const LineSettings& line) {
    const PanelGate& g = PanelGates()[gate];
    return READ_PAUSE_MS + (g.command_bytes + g.reply_bytes) * CharMs(line);
}

// One decimal is enough for an estimate: 1540 ms becomes "1.5 s".
std::string Seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
    return text;
}

}  // namespace

double EstimatedRoundMs(const GatewaySettings& settings, const LineSettings& line) {
    double ms = 0;
    for (const int panel : settings.panels) {
        for (const std::size_t gate : settings.gates) {
            // A gate read every tenth round adds a tenth of its time, so the sum is the average
            // round and not the longest. It assumes that the panels answer, leaving out waits for
            // silent ones. RoundsBetween must not be 0 here. Without panels or gates the sum is 0.
            ms += GateMs(gate, line) / RoundsBetween(settings.scan, panel, gate);
        }
    }
    return ms;
}

// Tells of settings that are allowed but work badly together; unlike the checks in Resolve it
// refuses nothing. ResolveLine has given the line settings used here their values, so they are
// dereferenced without a test.
std::vector<SettingWarning> SettingWarnings(const GatewayOptions& options,
                                            const LineSettings& driver_defaults) {
    const tools::LineInForce in_force =
        tools::ResolveLine(options.line, driver_defaults, tools::DEFAULT_TIMEOUT_MS);
    const LineSettings line{*in_force.baud.value, *in_force.data_bits.value, *in_force.stop_bits.value,
                            *in_force.parity.value};
    const GatewaySettings& g = options.gateway;
    std::vector<SettingWarning> warnings;
    // The longer of the two counts: 800 ms of reading with a period of 1000 ms makes a round of
    // 1000 ms.
    const double round = std::max<double>(EstimatedRoundMs(g, line), static_cast<double>(g.period_ms));
    // The gate read least often: its scan class's rounds times the round.
    int every = 1;
    std::string slowest;
    for (const int panel : g.panels) {
        for (const std::size_t gate : g.gates) {
            // The test for an empty name takes the first gate even when all are read every round.
            // After that only a larger interval replaces it, so the first of equals is named.
            if (RoundsBetween(g.scan, panel, gate) > every || slowest.empty()) {
                every = std::max(every, RoundsBetween(g.scan, panel, gate));
                slowest = GateAddress(panel, gate);
            }
        }
    }
    // What a silent panel costs: one pause, then the full timeout for each attempt. The timeout is
    // the rounded one from ResolveLine, so 105 counts as 110 per attempt.
    const double silent_ms =
        READ_PAUSE_MS + EXCHANGE_ATTEMPTS * static_cast<double>(*in_force.timeout_ms.value);
    // The gate read least often decides. A round of 3 s with that gate read every 10 rounds leaves
    // 30 s between its readings, which is too long for a limit of 20 s but not for one of 30 s.
    if (every * round > static_cast<double>(g.stale_ms)) {
        const std::string round_text = "a round of " + std::to_string(g.panels.size()) +
                                       " panels takes about " + Seconds(round) + " at " +
                                       std::to_string(line.baud) + " baud (and " + Seconds(silent_ms) +
                                       " more for each silent panel)";
        const std::string which = every == 1 ? round_text
                                             : slowest + " is read every " + std::to_string(every) +
                                                   " rounds, about every " + Seconds(every * round) + "; " +
                                                   round_text;
        // When one round alone is longer than the limit, reading the gate in every round would not
        // help, so the advice is to shorten the round. Otherwise the gate's own interval is the
        // cause.
        const std::string advice =
            round > static_cast<double>(g.stale_ms)
                ? "to keep values fresher, read fewer gates every round (--scan 'A1 A2 "
                  "A3 A4 S1 every 10') or put fewer panels on this line"
                : "raise --stale, or read it more often";
        warnings.push_back({which + ", longer than --stale " + std::to_string(g.stale_ms / 1000) +
                                " s: a value is then served up to twice the time between two readings of it "
                                "(its age register tells); " +
                                advice,
                            true});
    }
    // A write may have to wait for a request already on the line, so its deadline is held against
    // the longest such wait. Equal times give no warning.
    if (static_cast<double>(g.write_deadline_ms) < silent_ms) {
        warnings.push_back({"--write-timeout " + std::to_string(g.write_deadline_ms) +
                                " ms is shorter than a silent panel's request (20 ms + " +
                                std::to_string(EXCHANGE_ATTEMPTS) + " x " +
                                std::to_string(*in_force.timeout_ms.value) +
                                " ms): a start or stop that comes while a panel is first found silent "
                                "gets 0x06 and is not sent (later tries of that panel give way to writes)",
                            false});
    }
    // A loopback address or an allow list is each enough to drop this warning. The words about
    // starting and stopping are added only when the writable list is not empty.
    if (!g.listen_address.loopback() && g.allow.empty()) {
        warnings.push_back({"listening on " + EndpointText(g.listen_address, g.listen_port) +
                                " with no --allow list: any host that reaches it may read the panels" +
                                (g.writable.empty() ? "" : ", and start and stop compressors"),
                            true});
    }
    return warnings;
}

// Shows the settings as they will be used and not as they were typed: the line comes from
// ResolveLine, so a timeout of 105 appears as 110 ms.
std::string DescribeSettings(const GatewayOptions& options, const LineSettings& driver_defaults) {
    const tools::LineInForce line =
        tools::ResolveLine(options.line, driver_defaults, tools::DEFAULT_TIMEOUT_MS);
    auto row = [](const std::string& name, const std::string& value, const std::string& origin) {
        std::string out = name;
        // Sets the name to exactly this width, which would cut a longer one. The value gets at
        // least 24 columns, and a longer one still keeps two spaces before its origin.
        out.resize(NAME_WIDTH, ' ');
        std::string shown = value;
        shown.resize(std::max<std::size_t>(shown.size() + 2, 24), ' ');
        return out + shown + origin + "\n";
    };
    std::string out;
    // An unset port carries an origin that would read "default", so that column is left blank.
    out += row("port", line.port.value.value_or("(none)"),
               line.port.value ? tools::OriginText(line.port.origin) : "");
    out += row("baud", std::to_string(*line.baud.value), tools::OriginText(line.baud.origin));
    out += row("data bits", std::to_string(*line.data_bits.value), tools::OriginText(line.data_bits.origin));
    out += row("parity", tools::ParityName(*line.parity.value), tools::OriginText(line.parity.origin));
    out += row("stop bits", tools::StopBitsName(*line.stop_bits.value),
               tools::OriginText(line.stop_bits.origin));
    out += row("timeout", std::to_string(*line.timeout_ms.value) + " ms",
               tools::OriginText(line.timeout_ms.origin));
    const GatewaySettings& g = options.gateway;
    for (const GatewayKey& key : GatewayKeys()) {
        std::string value(key.fallback);
        std::string origin = "default";
        // origins and shown run in parallel: the same index gives a value's origin and its text.
        // The search does not stop at a match, so the last entry for a key wins; a key without one
        // shows its fallback.
        for (std::size_t i = 0; i < g.origins.size(); ++i) {
            if (g.origins[i].first == key.key) {
                value = g.shown[i];
                origin = g.origins[i].second;
            }
        }
        out += row(std::string(key.key), value, origin);
    }
    out += "[mqtt]\n";  // a heading, as in a config file: the keys below are that section's
    for (const auto& [key, value, origin] : DescribeMqtt(g.mqtt)) {
        out += row(key, value, origin);
    }
    // Files appear in the order read, the site file before the one from --config, so a later line
    // wins over an earlier one.
    for (const std::string& file : options.config_files) {
        out += row("config file", file, "");
    }
    return out;
}

}  // namespace zorfr::gateway
