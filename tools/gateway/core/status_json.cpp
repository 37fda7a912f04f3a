/*
 * Turns a status snapshot into an ordered JSON tree. StatusJson builds the whole document from the
 * line, panel and gate builders, which can also be called alone. The functions keep no state and
 * read no clock: ages and wall times come ready in the snapshot, and UtcText just formats them.
 * Missing optionals become null, so a key stays present when its value is not known.
 */
#include "tools/gateway/core/status_json.h"

namespace zorfr::gateway {
namespace {

using Json = nlohmann::ordered_json;

// Both branches name Json so the conditional has one type; a missing number gives null, while a
// real 0 stays 0.
Json Maybe(const std::optional<int64_t>& n) {
    return n ? Json(*n) : Json(nullptr);
}

Json MaybeTime(const std::optional<int64_t>& wall_ms) {
    return wall_ms ? Json(UtcText(*wall_ms)) : Json(nullptr);
}

// Keys come from FaultKindName in index order, and kinds with a count of 0 are written too, so a
// reader finds the same keys in each answer.
Json Faults(const std::array<uint64_t, FAULT_KINDS>& counts) {
    Json out = Json::object();
    for (std::size_t k = 0; k < FAULT_KINDS; ++k) {
        out[FaultKindName(static_cast<FaultKind>(k))] = counts[k];
    }
    return out;
}

}  // namespace

Json GateJson(const GateView& g) {
    // The shape follows the count: no values give null, the single value {412} gives the bare
    // number 412, and a block {1, 2} gives the array [1, 2].
    Json value = g.values.empty() ? Json(nullptr) : g.values.size() == 1 ? Json(g.values[0]) : Json(g.values);
    // Starting from array() makes an empty trend come out as [] instead of null.
    Json trend = Json::array();
    for (const TrendPoint& p : g.trend) {
        trend.push_back({{"time", UtcText(p.at_ms)}, {"low", p.low}, {"high", p.high}, {"last", p.last}});
    }
    // A list made up of string-headed pairs becomes an object, and the ordered type keeps the keys
    // in this order.
    return {{"gate", g.address},
            {"name", g.name},
            {"what", g.what},
            {"value", std::move(value)},
            {"meaning", g.meaning},
            {"unit", g.unit},
            {"verdict", StatusName(g.status)},
            {"status", static_cast<int>(g.status)},
            {"reason", g.reason},
            {"age_ms", Maybe(g.age_ms)},
            {"read_at", MaybeTime(g.read_at_ms)},
            {"good_at", MaybeTime(g.good_at_ms)},
            {"trend", std::move(trend)}};
}

Json PanelJson(const PanelView& p) {
    Json gates = Json::array();
    for (const GateView& g : p.gates) {
        gates.push_back(GateJson(g));
    }
    return {{"panel", p.digits},
            {"writes_allowed", p.writes_allowed},
            {"age_ms", Maybe(p.age_ms)},
            {"gates", std::move(gates)}};
}

Json LineJson(const LineView& l) {
    return {{"open", l.open},
            {"rounds", l.rounds},
            {"round_ms", l.round_ms},
            {"requests", l.requests},
            {"clients", l.clients},
            {"uptime_ms", l.uptime_ms},
            {"faults_last_hour", Faults(l.faults_last_hour)},
            {"faults_total", Faults(l.faults_total)}};
}

Json StatusJson(const StatusSnapshot& s) {
    Json panels = Json::array();
    for (const PanelView& p : s.panels) {
        panels.push_back(PanelJson(p));
    }
    Json exchanges = Json::array();
    for (const ExchangeRecord& e : s.exchanges) {
        exchanges.push_back({{"time", UtcText(e.at_ms)},
                             {"gate", e.gate},
                             {"verdict", StatusName(e.verdict)},
                             {"reason", e.reason},
                             {"bytes", e.text}});
    }
    Json clients = Json::array();
    for (const ClientRecord& c : s.clients) {
        clients.push_back({{"client", c.address}, {"since", UtcText(c.since_ms)}});
    }
    Json writes = Json::array();
    for (const WriteRecord& w : s.writes) {
        writes.push_back({{"time", UtcText(w.at_ms)},
                          {"panel", w.panel},
                          {"command", w.command},
                          {"client", w.client},
                          {"result", w.result},
                          {"reason", w.reason}});
    }
    // "clients" here is the list of connections, while "clients" inside "line" is a count.
    return {{"gateway", "zorfr-gateway"},
            {"version", s.version},
            {"time", UtcText(s.now_ms)},
            {"line", LineJson(s.line)},
            {"panels", std::move(panels)},
            {"exchanges", std::move(exchanges)},
            {"clients", std::move(clients)},
            {"writes", std::move(writes)},
            {"writes_total", s.writes_total},
            {"http_requests", s.http_requests}};
}

}  // namespace zorfr::gateway
