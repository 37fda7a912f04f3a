// The gateway's own settings (what it serves and to whom), each from the command line or a config file's
// [gateway] section, with where it came from for check-config. The line's settings are zorfr-cli's.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/settings.h"
#include "tools/gateway/core/register_map.h"
#include "tools/gateway/core/modbus_server.h"
#include "tools/gateway/core/rotating_file.h"
#include "tools/gateway/mqtt/settings.h"

namespace zorfr::gateway {

using tools::Refusal;

struct GatewaySettings {
    std::vector<int> panels;
    std::vector<std::size_t> gates;  // indices into PanelGates(); all by default
    int64_t period_ms = 1000;
    IpAddress listen_address = IpAddress::V4(LOOPBACK_V4);
    uint16_t listen_port = 502;
    std::vector<AllowRule> allow;
    std::set<int> writable;
    std::size_t max_clients = 32;
    std::optional<std::size_t> max_per_address;  // none: half of max_clients
    int64_t idle_ms = 60000;
    int64_t request_ms = 5000;
    std::vector<ScanClass> scan;
    bool holding_as_input = false;  // holding registers in the input registers' layout, not set points only
    int64_t stale_ms = 30000;
    int64_t write_deadline_ms = 800;
    WordOrder order = WordOrder::HIGH_FIRST;
    std::string log_file;  // JSON Lines; empty: none
    uint64_t log_max_bytes = 10 * Rotation::MIB;
    int log_keep = 5;
    // The status page, /api/status and /metrics: off while the port is 0.
    IpAddress http_address = IpAddress::V4(LOOPBACK_V4);
    uint16_t http_port = 0;
    std::optional<std::vector<AllowRule>> http_allow;  // none: the Modbus clients' list
    MqttSettings mqtt;  // [mqtt]

    // Where each key's value came from, by key; a key not in it has its default.
    std::vector<std::pair<std::string, std::string>> origins;
    std::vector<std::string> shown;  // each key's value as given, parallel to origins
};

GatewaySettings DefaultGatewaySettings();
// The connections one address may hold: as set, or half of --max-clients (at least one).
std::size_t PerAddress(const GatewaySettings& settings);
Rotation LogRotation(const GatewaySettings& settings);

struct GatewayKey {
    std::string_view key;  // in [gateway] and as --key
    std::string_view label;
    std::string_view help;
    std::string_view fallback;  // the default, as check-config shows it
};
const std::vector<GatewayKey>& GatewayKeys();
std::string GatewayKeyList();

// Parses `value` into `key`; the one-line reason when it is refused. `what` names it in the error.
std::optional<std::string> TakeGatewaySetting(GatewaySettings& settings, std::string_view key,
                                              std::string_view what, const std::string& value,
                                              const std::string& origin);
// What the settings together must hold: panels given, writes only for served panels.
std::optional<std::string> CheckGatewaySettings(const GatewaySettings& settings);

// "1-3,7" or "5 6": panel numbers 1-99, in order, each once.
Result<std::vector<int>> ParsePanelList(std::string_view what, std::string_view text);
// "A1 A2 A3 A4 S1 every 10; 7,8: S1 every 20"
Result<std::vector<ScanClass>> ParseScanClasses(std::string_view what, std::string_view text);
// "127.0.0.1:1502", "0.0.0.0" (port 502), "1502" (127.0.0.1), "localhost:1502", "[::1]:1502", "::"
Result<std::pair<IpAddress, uint16_t>> ParseListen(std::string_view what, std::string_view text);
// "10.1.2.3", "fe80::1", "localhost" (127.0.0.1)
Result<IpAddress> ParseAddress(std::string_view what, std::string_view text);

}  // namespace zorfr::gateway
