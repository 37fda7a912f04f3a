// zorfr-gateway's command line, read with CLI11 as zorfr-cli's is: the line settings with zorfr-cli's own
// names and checks, the gateway's settings, and the config files (zorfr-gateway.ini beside the program,
// --config FILE) under them. A config file is zorfr-cli's format plus a [gateway] section.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/settings.h"
#include "tools/gateway/settings.h"

namespace zorfr::gateway {

enum class GatewayCommand { SERVE, MAP, CHECK_CONFIG };

struct GatewayOptions {
    GatewayCommand command = GatewayCommand::SERVE;
    bool help = false;
    bool version = false;
    bool quiet = false;    // no event lines on the console, only the status line
    bool verbose = false;  // also every exception answered
    MapFormat map_format = MapFormat::TABLE;
    bool map_mqtt = false;       // map --mqtt: the topics instead of the registers
    std::vector<int> map_units;  // map --units: a row per unit and point
    std::string driver;          // empty: the zorfr.dll beside the program
    tools::Settings line;
    GatewaySettings gateway = DefaultGatewaySettings();
    std::vector<std::string> config_files;  // read, in order
};

struct GatewayEnvironment {
    std::string port;           // $ZORFR_PORT
    std::string site_file;      // zorfr-gateway.ini beside the program; empty for none
    std::string mqtt_user;      // $ZORFR_MQTT_USER
    std::string mqtt_password;  // $ZORFR_MQTT_PASSWORD
};

struct ParsedGatewayLine {
    GatewayOptions options;
    std::optional<std::string> error;  // one line, without the program's name
};

ParsedGatewayLine ParseGatewayLine(const std::vector<std::string_view>& args, const GatewayEnvironment& env);
// The whole tool's help, or a command's (map, check-config).
std::string GatewayHelp(GatewayCommand command = GatewayCommand::SERVE);

// A config file's text: its [gateway] and [mqtt] sections into `gateway`, the rest as zorfr-cli reads it into
// `line`.
std::optional<std::string> ReadGatewayConfigText(const std::string& text, const std::string& name,
                                                 tools::Source source, tools::Settings& line,
                                                 GatewaySettings& gateway);

// "5,6", "0,1-3": the units of a tag list, panels 1-99 and the gateway's 0 and 255.
Result<std::vector<int>> ParseUnitList(std::string_view what, std::string_view text);
MapOptions MapOptionsOf(const GatewayOptions& options);

// What in the settings together will bite in service, each a line for check-config: a gate read less often
// than the staleness limit allows, a write deadline shorter than a silent panel's request, a listener on
// the network with no allow-list.
struct SettingWarning {
    std::string text;
    bool at_start = true;  // also where the gateway starts serving; false: check-config only
};
std::vector<SettingWarning> SettingWarnings(const GatewayOptions& options, const LineSettings& driver_defaults);
// How long a round of the settings' panels and gates takes when every panel answers at once (the line's
// speed and the driver's pauses; a real panel adds its think time), in ms.
double EstimatedRoundMs(const GatewaySettings& settings, const LineSettings& line);

// check-config: every setting in force and where it came from.
std::string DescribeSettings(const GatewayOptions& options, const LineSettings& driver_defaults);

}  // namespace zorfr::gateway
