/*
 * Runs the MQTT side on its own thread, between the gateway's cache and the broker. Start brings
 * up the link, then a loop that waits on the cache and steps the publisher. Stop ends that loop
 * before it closes the link, with the same offline message Start gave it.
 */
#include "tools/gateway/mqtt_run_win32.h"

#include <windows.h>

namespace zorfr::gateway {
namespace {

constexpr int64_t LONGEST_WAIT_MS = 100;  // how soon orders, deliveries and the every-so-often are seen

std::string ClientIdOf(const MqttSettings& mqtt) {
    return mqtt.client_id.empty() ? DefaultClientId() : mqtt.client_id;
}

}  // namespace

std::string DefaultClientId() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    std::string id = "zorfr-gateway";
    // On success size holds the name's length without the null: HALL-PC gives
    // zorfr-gateway-hall-pc. On failure the id has no suffix.
    if (GetComputerNameA(name, &size) != 0) {
        id += "-";
        for (DWORD k = 0; k < size; ++k) {
            const char c = name[k];
            id += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return id;
}

// Members are built in the order the class declares them: client_id_ and topics_ must stay ahead
// of link_ and publisher_, which take them.
MqttRun::MqttRun(Parts parts)
    : cache_(parts.cache),
      client_id_(ClientIdOf(parts.settings.mqtt)),
      topics_(parts.settings.mqtt.prefix, parts.settings.mqtt.discovery_prefix),
      link_(parts.settings.mqtt, client_id_, parts.network),
      publisher_(link_, parts.cache, parts.writes, parts.log, topics_,
                 MakeIdentity(client_id_, parts.version, parts.settings.mqtt.fahrenheit),
                 {parts.settings.panels, parts.settings.gates, parts.settings.mqtt.qos,
                  parts.settings.mqtt.every_ms, parts.settings.mqtt.discovery, parts.settings.mqtt.fahrenheit,
                  parts.port, parts.settings.mqtt.host + ":" + std::to_string(parts.settings.mqtt.port),
                  parts.settings.write_deadline_ms},
                 parts.wall_clock) {}

MqttRun::~MqttRun() {
    Stop();
}

std::string MqttRun::Start() {
    if (std::string refusal = link_.Start(publisher_, {topics_.Availability(), std::string(OFFLINE), true});
        !refusal.empty()) {
        return refusal;
    }
    // The wait is limited to LONGEST_WAIT_MS, so stopping_ is seen soon and Step also runs when
    // nothing changed.
    thread_ = std::thread([this] {
        uint64_t seen = 0;
        while (!stopping_) {
            seen = cache_.WaitForChange(seen, LONGEST_WAIT_MS);
            publisher_.Step();
        }
    });
    return "";
}

void MqttRun::Stop() {
    // Not joinable before a successful Start or after an earlier Stop, so the destructor may call
    // this again.
    if (!thread_.joinable()) {
        return;
    }
    stopping_ = true;
    thread_.join();
    link_.Stop({topics_.Availability(), std::string(OFFLINE), true});
}

std::string MqttRun::StatusText() const {
    return MqttStatusText(publisher_.Status(), cache_.NowMs());
}

}  // namespace zorfr::gateway
