// What the gateway knows of each panel and of itself: the cache's contents, copied out for one answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gateway/core/panel_gates.h"

namespace zorfr::gateway {

// A gate's status register, by value.
enum class Status : uint16_t { NOT_READ = 0, GOOD = 1, SUSPECT = 2, FAILED = 3, NOT_POLLED = 4 };

struct GateState {
    Status status = Status::NOT_READ;  // of the latest reading
    std::string reason;                // why the latest was not good
    // The values of the last good reading, kept while later ones fail; none before the first.
    std::optional<std::array<int16_t, SETPOINT_COUNT>> good;
    int64_t good_ms = 0;  // when it was taken, on the gateway's clock
    int64_t read_ms = 0;  // when the latest reading was taken
    int every = 1;        // rounds between two readings (its scan class)
};

struct PanelState {
    int panel = 0;
    bool configured = false;
    bool writes_allowed = false;
    std::vector<GateState> gates = std::vector<GateState>(PanelGates().size());

    // The newest good reading of any gate; none before the first.
    std::optional<int64_t> LastGoodMs() const;
};

struct GatewayCounters {
    uint32_t rounds = 0;
    uint32_t round_ms = 0;                    // how long the last round took
    std::optional<int64_t> round_started_ms;  // when the round under way began
    int64_t started_ms = 0;
    uint32_t requests = 0;  // answered, exceptions too
    uint16_t clients = 0;
    bool line_open = false;
    uint16_t panels = 0;                                                // configured
    std::array<std::optional<int64_t>, LAST_PANEL + 1> last_good_ms{};  // by panel number
};

// Seconds since `then`, as a 16-bit register: 65535 for none or for 65535 s and more.
uint16_t AgeRegister(std::optional<int64_t> then_ms, int64_t now_ms);

}  // namespace zorfr::gateway
