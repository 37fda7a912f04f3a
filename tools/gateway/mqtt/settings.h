// The gateway's MQTT settings: the broker, who the gateway is there, what it publishes and how often. Each
// from the command line (--mqtt, --mqtt-KEY), a config file's [mqtt] section or, for the account, the
// environment, remembering where it came from for check-config, which never shows the password.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/common/result.h"

namespace zorfr::gateway {

struct MqttSettings {
    std::string host;  // empty: no publishing
    uint16_t port = 1883;
    std::string client_id;  // empty: "zorfr-gateway-" and the computer's name
    std::string prefix = "zorfr";
    std::string user;
    std::string password;
    int keepalive_s = 60;
    int qos = 1;
    int64_t every_ms = 60000;  // a topic unchanged this long is published again
    bool fahrenheit = true;    // the panels' temperatures: the protocol does not say which scale they show
    bool discovery = true;
    std::string discovery_prefix = "homeassistant";

    std::vector<std::pair<std::string, std::string>> origins;  // key, where its value came from
    std::vector<std::string> shown;                            // its value as check-config shows it
};

struct MqttKey {
    std::string_view key;     // in [mqtt]
    std::string_view option;  // on the command line; empty: none (the password)
    std::string_view label;
    std::string_view help;
    std::string_view fallback;
};
const std::vector<MqttKey>& MqttKeys();

// The account's variables, over the config files and under nothing: the command line takes neither.
constexpr std::string_view MQTT_USER_VARIABLE = "ZORFR_MQTT_USER";
constexpr std::string_view MQTT_PASSWORD_VARIABLE = "ZORFR_MQTT_PASSWORD";

tools::Refusal TakeMqttSetting(MqttSettings& settings, std::string_view key, std::string_view what,
                               const std::string& value, const std::string& origin);
// What the settings together must hold: the gateway's topics apart from Home Assistant's.
tools::Refusal CheckMqttSettings(const MqttSettings& settings);
// "broker.plant:1883", "10.0.0.5" (port 1883)
tools::Result<std::pair<std::string, uint16_t>> ParseBroker(std::string_view what, std::string_view text);
// check-config's rows of the [mqtt] section: key, value (the password as "(set, not shown)"), origin.
std::vector<std::array<std::string, 3>> DescribeMqtt(const MqttSettings& settings);

}  // namespace zorfr::gateway
