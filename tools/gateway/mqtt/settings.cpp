/*
 * Reads, checks and describes the MQTT settings from one table, where each entry joins a setting's
 * name, option and help to the function that parses and stores its value. TakeMqttSetting finds
 * the entry, runs that function and notes where the value came from; DescribeMqtt later sets those
 * notes against the table's defaults. The notes are two parallel lists, origins and shown, which
 * must change together. CheckMqttSettings compares two settings with each other, so it belongs
 * after the last one is taken.
 */
#include "tools/gateway/mqtt/settings.h"

#include <algorithm>
#include <functional>

#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::gateway {
namespace {

using tools::Quoted;
using tools::Refusal;
using Taker = std::function<Refusal(MqttSettings&, std::string_view what, const std::string& value)>;

constexpr int32_t LONGEST_S = 86400;
// MQTT's topic levels are split by '/', and '+' and '#' are wildcards: a prefix holds neither wildcard and
// does not end in a separator.
bool GoodPrefix(std::string_view prefix) {
    // The empty test comes first because front and back need a character. "zorfr/site" passes;
    // "/zorfr", "zorfr/" and "zorfr/+" do not.
    return !prefix.empty() && prefix.find_first_of("+#") == std::string_view::npos && prefix.back() != '/' &&
           prefix.front() != '/';
}

// Makes the function for a plain text setting, bound to one member. An empty Refusal means the
// value was accepted; the name in `what` begins the message otherwise.
Taker Text(std::string MqttSettings::*member) {
    return [member](MqttSettings& s, std::string_view what, const std::string& v) {
        s.*member = v;
        return v.empty() ? Refusal(std::string(what) + " needs a value") : Refusal();
    };
}

// Serves both prefixes. The value is stored after the check, so a refused one leaves the earlier
// prefix in place.
Taker Prefix(std::string MqttSettings::*member) {
    return [member](MqttSettings& s, std::string_view what, const std::string& v) {
        if (!GoodPrefix(v)) {
            return Refusal(std::string(what) + ": " + Quoted(v) +
                           " is no topic prefix (levels split by '/', no '+' or '#', no '/' at either end)");
        }
        s.*member = v;
        return Refusal();
    };
}

// The fallback text in the key is for display: nothing here copies it into the settings, so it has
// to be kept in step with the real default by hand.
struct Entry {
    MqttKey key;
    Taker take;
};

// Built at the first call and kept for the program's life, so references and iterators into it
// stay valid. Its order is the order of the help, the error text and the description.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"broker", "--mqtt", "HOST:PORT", "publish to the MQTT broker at HOST:PORT (default port 1883)",
          "none"},
         [](MqttSettings& s, std::string_view what, const std::string& v) {
             // Host and port are set together and only on success, so a bad value cannot leave a
             // new host with an old port.
             const tools::Result<std::pair<std::string, uint16_t>> broker = ParseBroker(what, v);
             if (!broker) {
                 return Refusal(broker.error());
             }
             s.host = broker->first;
             s.port = broker->second;
             return Refusal();
         }},
        {{"every", "--mqtt-every", "S",
          "publish each topic at least every S seconds, changed or not (default 60)", "60"},
         [](MqttSettings& s, std::string_view what, const std::string& v) {
             const tools::Result<int32_t> n = tools::ParseNumber(what, v, 1, LONGEST_S);
             if (!n) {
                 return Refusal(n.error());
             }
             // Widened before multiplying; the longest interval, 86400 s, gives 86,400,000 ms.
             s.every_ms = int64_t{*n} * 1000;
             return Refusal();
         }},
        {{"client-id", "--mqtt-client-id", "ID",
          "the gateway's MQTT client id (default zorfr-gateway-COMPUTER)", "zorfr-gateway-COMPUTER"},
         Text(&MqttSettings::client_id)},
        {{"topic-prefix", "--mqtt-topic-prefix", "PREFIX", "the topics' first levels (default zorfr)",
          "zorfr"},
         Prefix(&MqttSettings::prefix)},
        {{"qos", "--mqtt-qos", "0|1", "0: at most once; 1: at least once, acknowledged (default 1)", "1"},
         [](MqttSettings& s, std::string_view what, const std::string& v) {
             // MQTT also has QoS 2, which is refused here.
             return tools::Store(tools::ParseNumber(what, v, 0, 1), s.qos);
         }},
        {{"keepalive", "--mqtt-keepalive", "S", "ping the broker after S quiet seconds (default 60)", "60"},
         [](MqttSettings& s, std::string_view what, const std::string& v) {
             // The upper limit is the protocol's: keepalive is a 16-bit count of seconds.
             return tools::Store(tools::ParseNumber(what, v, 5, 65535), s.keepalive_s);
         }},
        {{"temperature-unit", "--mqtt-temperature-unit", "F|C",
          "the scale the panels show temperatures in, for Home Assistant (default F)", "F"},
         [](MqttSettings& s, std::string_view what, const std::string& v) {
             // Capitals only: "f" is refused, not taken as Celsius by the comparison below.
             if (v != "F" && v != "C") {
                 return Refusal(std::string(what) + ": " + Quoted(v) + " (F or C)");
             }
             s.fahrenheit = v == "F";
             return Refusal();
         }},
        {{"discovery", "--mqtt-discovery", "on|off", "announce every gate to Home Assistant (default on)",
          "on"},
         [](MqttSettings& s, std::string_view what, const std::string& v) {
             // Just these two words: "true" or "1" is refused rather than read as off.
             if (v != "on" && v != "off") {
                 return Refusal(std::string(what) + ": " + Quoted(v) + " (on or off)");
             }
             s.discovery = v == "on";
             return Refusal();
         }},
        {{"discovery-prefix", "--mqtt-discovery-prefix", "PREFIX",
          "Home Assistant's discovery prefix (default homeassistant)", "homeassistant"},
         Prefix(&MqttSettings::discovery_prefix)},
        {{"user", "--mqtt-user", "NAME", "the broker account's name (or $ZORFR_MQTT_USER)", "none"},
         Text(&MqttSettings::user)},
        // Never on the command line, where every user of the PC could read it in the process list.
        {{"password", "", "", "the broker account's password ([mqtt] password or $ZORFR_MQTT_PASSWORD)",
          "none"},
         Text(&MqttSettings::password)},
    };
    return entries;
}

}  // namespace

// Gives the keys without their functions, copied from the table once, so an entry added there
// shows up here by itself.
const std::vector<MqttKey>& MqttKeys() {
    static const std::vector<MqttKey> keys = [] {
        std::vector<MqttKey> all;
        for (const Entry& e : Entries()) {
            all.push_back(e.key);
        }
        return all;
    }();
    return keys;
}

// `key` is the table's name, such as "qos", while `what` is how messages call it. The last
// accepted call for a key wins, so sources must be applied from weakest to strongest. A refusal
// leaves the notes of origin as they were.
Refusal TakeMqttSetting(MqttSettings& settings, std::string_view key, std::string_view what,
                        const std::string& value, const std::string& origin) {
    const auto entry =
        std::find_if(Entries().begin(), Entries().end(), [key](const Entry& e) { return e.key.key == key; });
    if (entry == Entries().end()) {
        std::string known;
        for (const Entry& e : Entries()) {
            known += (known.empty() ? "" : ", ") + std::string(e.key.key);
        }
        return "unknown [mqtt] setting " + Quoted(key) + " (settings: " + known + ")";
    }
    if (Refusal refusal = entry->take(settings, what, value)) {
        return refusal;
    }
    // A setting given twice keeps one note. With origins broker, qos and a second qos, index 1 is
    // removed from both lists and the new pair is appended.
    const auto at = std::find_if(settings.origins.begin(), settings.origins.end(),
                                 [key](const auto& o) { return o.first == key; });
    if (at != settings.origins.end()) {
        // This erase must come first: its index is worked out from `at`, which the erase in
        // origins invalidates.
        settings.shown.erase(settings.shown.begin() + (at - settings.origins.begin()));
        settings.origins.erase(at);
    }
    settings.origins.emplace_back(std::string(key), origin);
    // DescribeMqtt prints from this list, so the password itself must not enter it.
    settings.shown.push_back(key == "password" ? "(set, not shown)" : value);
    return std::nullopt;
}

Refusal CheckMqttSettings(const MqttSettings& settings) {
    // Under one prefix the gateway's availability topic would be Home Assistant's status topic.
    if (settings.prefix == settings.discovery_prefix) {
        return "the MQTT topic prefix and Home Assistant's discovery prefix are both " +
               Quoted(settings.prefix) + ": give the gateway's topics a prefix of their own";
    }
    return std::nullopt;
}

tools::Result<std::pair<std::string, uint16_t>> ParseBroker(std::string_view what, std::string_view text) {
    const std::size_t colon = text.rfind(':');
    // Without a colon, rfind gives npos and substr takes the whole text, so a bare host needs no
    // case of its own here.
    const std::string host(text.substr(0, colon));
    const bool name_ok = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
    if (!name_ok) {
        return tools::Failure{std::string(what) + ": " + Quoted(text) +
                              " is no broker (want HOST or HOST:PORT, e.g. 10.0.0.5:1883)"};
    }
    if (colon == std::string_view::npos) {
        return std::pair<std::string, uint16_t>{host, 1883};
    }
    const tools::Result<int32_t> port = tools::ParseNumber(what, text.substr(colon + 1), 1, 65535);
    if (!port) {
        return tools::Failure{port.error()};
    }
    // The range check above, 1 to 65535, is what keeps this cast from cutting the number.
    return std::pair<std::string, uint16_t>{host, static_cast<uint16_t>(*port)};
}

// One row a setting: name, value, origin. With qos never taken the row is qos, 1, default; once
// set to 0 it shows 0 and the origin given with it.
std::vector<std::array<std::string, 3>> DescribeMqtt(const MqttSettings& settings) {
    std::vector<std::array<std::string, 3>> rows;
    for (const Entry& e : Entries()) {
        std::array<std::string, 3> row{std::string(e.key.key), std::string(e.key.fallback),
                                       "default"};
        // The same index is read in both lists, which holds because TakeMqttSetting adds and
        // removes in pairs.
        for (std::size_t i = 0; i < settings.origins.size(); ++i) {
            if (settings.origins[i].first == e.key.key) {
                row[1] = settings.shown[i];
                row[2] = settings.origins[i].second;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace zorfr::gateway
