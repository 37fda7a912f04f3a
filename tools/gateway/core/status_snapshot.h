// Everything the status page, /api/status and /metrics show, copied out of the cache and the board at one
// moment, with each time both as an age and as the wall clock's time. Platform-free: every view of the
// gateway's state (the page, the JSON, the metrics, a publisher) is made from this one copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gateway/core/modbus_request.h"
#include "tools/gateway/core/status_board.h"

namespace zorfr::gateway {

struct GateView {
    std::string address;  // "05T2"
    std::string name;     // "T2"
    std::string what;     // "discharge temperature"
    std::string unit;     // "PSI"; empty for a code or a page of points
    Status status = Status::NOT_READ;  // of the latest reading
    std::string reason;                // why the latest was not good
    std::vector<int> values;           // of the last good reading; empty before the first
    std::string meaning;               // what the value says: "running", "alarm points 2, 5 active"
    std::optional<int64_t> age_ms;     // since the last good reading
    std::optional<int64_t> read_at_ms;  // the latest reading's time, on the wall clock (UTC)
    std::optional<int64_t> good_at_ms;  // the last good reading's
    std::vector<TrendPoint> trend;      // the last hour; at_ms on the wall clock
};

struct PanelView {
    int panel = 0;
    std::string digits;  // "05"
    bool writes_allowed = false;
    std::optional<int64_t> age_ms;  // since its newest good reading of any gate
    std::vector<GateView> gates;    // the polled ones, in the map's order
};

struct LineView {
    bool open = false;
    uint32_t rounds = 0;
    uint32_t round_ms = 0;
    uint32_t requests = 0;  // Modbus requests answered
    uint16_t clients = 0;
    int64_t uptime_ms = 0;
    std::array<uint64_t, FAULT_KINDS> faults_last_hour{};
    std::array<uint64_t, FAULT_KINDS> faults_total{};
};

struct StatusSnapshot {
    std::string version;
    int64_t now_ms = 0;  // wall clock, UTC ms since 1970
    LineView line;
    std::vector<PanelView> panels;
    std::vector<ExchangeRecord> exchanges;  // at_ms on the wall clock, newest first
    std::vector<ClientRecord> clients;      // since_ms on the wall clock
    std::vector<WriteRecord> writes;        // at_ms on the wall clock, newest first
    uint64_t writes_total = 0;
    uint64_t http_requests = 0;
};

struct SnapshotPlan {
    std::string version;
    std::vector<int> panels;
    std::vector<std::size_t> gates;
};

// The wall clock's time now (UTC ms since 1970) against the cache's clock, to date what the cache stamped.
StatusSnapshot TakeSnapshot(const StateSource& state, const StatusBoard& board, const SnapshotPlan& plan,
                            int64_t wall_now_ms);

// One gate's view, without its trend (which the board has): what a publisher sends on each change. `now_ms` on
// the cache's clock, `wall_now_ms` on the wall clock at the same moment.
GateView ViewGate(int panel, std::size_t gate, const GateState& state, int64_t now_ms, int64_t wall_now_ms);

// What a gate's good values say, in words: the state's name for a code, the active points of a page.
std::string ValueMeaning(std::size_t gate, const std::vector<int>& values);
// The unit a value is in; empty for codes and pages.
std::string ValueUnit(std::size_t gate);
// "good", "suspect", "failed", "not read yet", "not polled"
const char* StatusName(Status status);
// "2027-01-03T09:41:07.250Z"
std::string UtcText(int64_t wall_ms);

}  // namespace zorfr::gateway
