// What the gateway publishes to MQTT, built from the cache's copies: the topic names under the prefix, each
// gate's JSON and bare value, a panel's and the line's state, and Home Assistant's discovery configs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/gateway/core/state.h"
#include "tools/gateway/core/status_snapshot.h"

namespace zorfr::gateway {

struct Message {
    std::string topic;
    std::string payload;
    bool retain = true;
};

constexpr std::string_view ONLINE = "online";
constexpr std::string_view OFFLINE = "offline";

class Topics {
  public:
    Topics(std::string prefix, std::string discovery_prefix)
        : prefix_(std::move(prefix)), discovery_(std::move(discovery_prefix)) {}

    std::string Availability() const { return prefix_ + "/status"; }  // online / offline, the last will
    std::string Line() const { return prefix_ + "/line"; }
    std::string Panel(int panel) const;                    // zorfr/05/state
    std::string Gate(int panel, std::size_t gate) const;   // zorfr/05/I1: JSON
    std::string Value(int panel, std::size_t gate) const;  // zorfr/05/I1/value: the bare value
    std::string Command(int panel) const;                  // zorfr/05/compressor/set
    std::string CommandFilter() const { return prefix_ + "/+/compressor/set"; }
    std::optional<int> CommandPanel(std::string_view topic) const;
    std::string HomeAssistantStatus() const { return discovery_ + "/status"; }
    const std::string& discovery_prefix() const { return discovery_; }

  private:
    std::string prefix_;
    std::string discovery_;
};

// The gateway's monotonic clock and the wall clock at one moment, to tell a reading's time of day.
struct Clocks {
    int64_t now_ms = 0;
    int64_t wall_ms = 0;  // since 1970, UTC
    int64_t WallOf(int64_t monotonic_ms) const { return wall_ms - (now_ms - monotonic_ms); }
};
// A gate's JSON, from the view the status page shows too: its last good value with its unit (and meaning,
// for coded values and annunciators), the latest reading's verdict and, when not good, the judge's reason;
// the value's age and time. `fahrenheit`: the scale the panels show temperatures in (the protocol does not
// say).
nlohmann::ordered_json GateJson(const GateView& gate, bool fahrenheit);
// The bare value of the last good reading ("75"; the set points "120,0,...,-5"); none before one.
std::optional<std::string> ValueText(const GateView& gate);
nlohmann::ordered_json PanelJson(const PanelState& panel, const std::vector<std::size_t>& gates,
                                 const Clocks& clocks);
nlohmann::ordered_json LineJson(const GatewayCounters& counters, const std::string& port,
                                const Clocks& clocks);

// Who the gateway is to Home Assistant: the ids every unique id and device is made from.
struct Identity {
    std::string node;  // the client id, kept to [a-zA-Z0-9_-]
    std::string name;  // the client id as given
    std::string version;
    bool fahrenheit = true;
};
Identity MakeIdentity(const std::string& client_id, const std::string& version, bool fahrenheit);

// The retained config messages of one panel's entities (a sensor a gate value, a binary sensor an
// annunciator position, a switch for start/stop only when writes are allowed), and the gateway's own.
std::vector<Message> PanelDiscovery(const Topics& topics, const Identity& id, const PanelState& panel,
                                    const std::vector<std::size_t>& gates);
std::vector<Message> GatewayDiscovery(const Topics& topics, const Identity& id);

// `zorfr-gateway map --mqtt`: every topic, with what it holds.
std::string PrintMqttMap(const Topics& topics);

}  // namespace zorfr::gateway
