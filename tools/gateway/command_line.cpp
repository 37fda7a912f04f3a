#include "tools/gateway/command_line.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <sstream>

#include "tools/common/cli11_adapter.h"
#include "tools/common/config_file.h"
#include "tools/common/values.h"
#include "tools/gateway/core/register_map.h"

namespace zorfr::gateway {
namespace {

constexpr std::string_view SECTION = "gateway";

struct Parts {
    tools::Settings command_line;
    std::vector<std::pair<std::string, std::string>> gateway;  // key, value, in order given
    std::string config_file;
    bool map = false;
    bool check = false;
    bool csv = false;
    bool json = false;
};

void AddGatewayOptions(CLI::App& app, Parts& parts) {
    for (const GatewayKey& key : GatewayKeys()) {
        const std::string name = "--" + std::string(key.key);
        tools::AddValue(app, name, key.label, key.help,
                        [&parts, key](std::string_view, const std::string& value) {
                            parts.gateway.emplace_back(std::string(key.key), value);
                            return Refusal();
                        })
            ->group("Gateway options");
    }
}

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

std::unique_ptr<CLI::App> BuildApp(GatewayOptions& options, Parts& parts) {
    auto app = std::make_unique<CLI::App>(
        "Serves compressor control panels on a serial line as a Modbus TCP server, through zorfr.dll\n"
        "loaded as a host loads it. Unit id = panel number; unit 0 or 255 = the gateway's own status.",
        "zorfr-gateway");
    app->set_help_flag();
    app->require_subcommand(0, 1);
    tools::AddSettingOptions(*app, parts.command_line, "Line options (as zorfr-cli's)");
    AddGatewayOptions(*app, parts);
    AddOtherOptions(*app, options, parts);
    CLI::App* map = app->add_subcommand("map", "print the register map (a table; --csv or --json)");
    map->add_flag("--csv", parts.csv, "as CSV")->disable_flag_override();
    map->add_flag("--json", parts.json, "as JSON")->disable_flag_override();
    map->fallthrough();
    map->callback([&parts] { parts.map = true; });
    CLI::App* check = app->add_subcommand("check-config", "check the settings and show each with its origin");
    check->fallthrough();
    check->callback([&parts] { parts.check = true; });
    return app;
}

Refusal ReadFile(const std::string& path, tools::Source source, GatewayOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "cannot read the config file " + path;
    }
    std::ostringstream text;
    text << in.rdbuf();
    tools::Settings line;
    if (Refusal refusal = ReadGatewayConfigText(text.str(), path, source, line, options.gateway)) {
        return refusal;
    }
    tools::Overlay(options.line, line);
    options.config_files.push_back(path);
    return std::nullopt;
}

Refusal ReadFiles(const Parts& parts, const GatewayEnvironment& env, GatewayOptions& options) {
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
    return CheckGatewaySettings(options.gateway);
}

}  // namespace

std::optional<std::string> ReadGatewayConfigText(const std::string& text, const std::string& name,
                                                 tools::Source source, tools::Settings& line,
                                                 GatewaySettings& gateway) {
    const std::vector<tools::SectionOwner> owners = {
        {std::string(SECTION),
         [&gateway](const std::string& key, const std::string& value, const tools::Origin& origin) {
             return TakeGatewaySetting(gateway, key, key, value, tools::OriginText(origin));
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
    if (parts.csv && parts.json) {
        parsed.error = "map takes --csv or --json, not both";
        return parsed;
    }
    if (options.help || options.version) {
        return parsed;
    }
    if (options.command == GatewayCommand::MAP) {
        // The map needs no line, only the word order.
        for (const auto& [key, value] : parts.gateway) {
            if (key == "word-order") {
                parsed.error = TakeGatewaySetting(options.gateway, key, "--" + key, value, "command line");
            }
        }
        return parsed;
    }
    parsed.error = Resolve(parts, env, options);
    if (!parsed.error && options.command == GatewayCommand::SERVE && !options.line.port.value) {
        parsed.error = "no port: give -p COM5 (or $ZORFR_PORT, or port = COM5 in a config file)";
    }
    return parsed;
}

std::string GatewayHelp() {
    Parts parts;
    GatewayOptions options;
    std::unique_ptr<CLI::App> app = BuildApp(options, parts);
    return app->help() +
           "\nExamples:\n  zorfr-gateway -p COM5 --panels 5,6 --listen 127.0.0.1:1502\n"
           "  zorfr-gateway map --csv\n  zorfr-gateway --config hall2.ini check-config\n";
}

std::string DescribeSettings(const GatewayOptions& options, const LineSettings& driver_defaults) {
    const tools::LineInForce line = tools::ResolveLine(options.line, driver_defaults, tools::DEFAULT_TIMEOUT_MS);
    auto row = [](const std::string& name, const std::string& value, const std::string& origin) {
        std::string out = name;
        out.resize(14, ' ');
        std::string shown = value;
        shown.resize(std::max<std::size_t>(shown.size() + 2, 24), ' ');
        return out + shown + origin + "\n";
    };
    std::string out;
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
        for (std::size_t i = 0; i < g.origins.size(); ++i) {
            if (g.origins[i].first == key.key) {
                value = g.shown[i];
                origin = g.origins[i].second;
            }
        }
        out += row(std::string(key.key), value, origin);
    }
    for (const std::string& file : options.config_files) {
        out += row("config file", file, "");
    }
    return out;
}

}  // namespace zorfr::gateway
