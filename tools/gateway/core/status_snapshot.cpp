/*
 * Gathers the gateway's state and the status board into one StatusSnapshot that the page, JSON and
 * metrics renderers read. TakeSnapshot reads the state's clock once and turns stored times into
 * wall time against the wall time it is given, while ages stay differences on the state's clock.
 * ViewGate does the same for one gate and adds its unit and meaning from the gate table. UtcText
 * and StatusName give the renderers shared wording for times and verdicts.
 */
#include "tools/gateway/core/status_snapshot.h"

#include <cstdio>

namespace zorfr::gateway {
namespace {

// A unit that starts with a digit is a list of codes and their words, not a unit of measure.
bool IsCodeList(std::string_view unit) {
    return !unit.empty() && unit[0] >= '0' && unit[0] <= '9';
}

// "0 off, 1 running, 2 delay-recycle" -> the word after `code`.
std::string CodeName(std::string_view list, int code) {
    // The space after the number keeps code 1 from matching an item for code 10. Items must be
    // parted by a comma and one space.
    const std::string want = std::to_string(code) + " ";
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t comma = list.find(", ", at);
        const std::string_view item = list.substr(at, comma == std::string_view::npos ? comma : comma - at);
        if (item.substr(0, want.size()) == want) {
            return std::string(item.substr(want.size()));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 2;
    }
    return "unknown code " + std::to_string(code);
}

}  // namespace

// The page also builds its v- class names from these words, so a changed word loses its colour in
// STYLE.
const char* StatusName(Status status) {
    switch (status) {
        case Status::GOOD: return "good";
        case Status::SUSPECT: return "suspect";
        case Status::FAILED: return "failed";
        case Status::NOT_POLLED: return "not polled";
        case Status::NOT_READ: break;
    }
    return "not read yet";
}

std::string ValueUnit(std::size_t gate) {
    const PanelGate& g = PanelGates()[gate];
    if (g.values != 1 || g.annunciator_positions > 0 || IsCodeList(g.unit)) {
        return "";
    }
    const std::size_t comma = g.unit.find(',');
    return std::string(g.unit.substr(0, comma));  // "deg, signed": the sign is the value's own
}

std::string ValueMeaning(std::size_t gate, const std::vector<int>& values) {
    const PanelGate& g = PanelGates()[gate];
    if (values.empty() || g.values != 1) {
        return "";
    }
    if (IsCodeList(g.unit)) {
        return CodeName(g.unit, values[0]);
    }
    if (g.annunciator_positions > 0) {
        // A set bit is a point not active.
        std::string active;
        for (int k = 0; k < g.annunciator_positions; ++k) {
            // With 4 positions, 10 (binary 1010) has bits 0 and 2 clear and gives "points 1, 3
            // active"; 15 gives "no point active".
            if ((values[0] & (1 << k)) == 0) {
                active += (active.empty() ? "" : ", ") + std::to_string(k + 1);
            }
        }
        if (active.empty()) {
            return "no point active";
        }
        return (active.find(',') == std::string::npos ? "point " : "points ") + active + " active";
    }
    return "";
}

std::string UtcText(int64_t wall_ms) {
    // Days to a civil date (proleptic Gregorian), so no C library's shared struct tm is needed.
    const int64_t ms = ((wall_ms % 1000) + 1000) % 1000;
    // ms is 0 to 999 even before 1970, so this division is exact. For -1, ms is 999 and seconds
    // -1; the borrow below then makes rest 86399 on day -1, which is 1969-12-31T23:59:59.999Z.
    const int64_t seconds = (wall_ms - ms) / 1000;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // The shift makes day 0 the 1st of March of year 0, so a leap day falls at the end of its
    // year. For the first day of 1970, z is 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10,
    // which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The page cuts this text at fixed positions, so each field has to keep its width.
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60), static_cast<long long>(ms));
    return text;
}

GateView ViewGate(int panel, std::size_t gate, const GateState& g, int64_t now_ms, int64_t wall_now_ms) {
    // With now_ms 5000 and wall_now_ms 1000000, a time of 3000 was 2000 ms ago and becomes 998000.
    const auto wall = [&](int64_t at) { return wall_now_ms - (now_ms - at); };
    const PanelGate& info = PanelGates()[gate];
    GateView v;
    v.address = GateAddress(panel, gate);
    v.name = info.name;
    v.what = info.what;
    v.unit = ValueUnit(gate);
    v.status = g.status;
    v.reason = g.reason;
    // Values, age and good time depend on there being a good reading, not on the latest verdict,
    // so a failed gate can still show them.
    if (g.good) {
        v.values.assign(g.good->begin(), g.good->begin() + static_cast<std::ptrdiff_t>(info.values));
        v.age_ms = now_ms - g.good_ms;
        v.good_at_ms = wall(g.good_ms);
    }
    if (g.status != Status::NOT_READ && g.status != Status::NOT_POLLED) {
        v.read_at_ms = wall(g.read_ms);
    }
    v.meaning = ValueMeaning(gate, v.values);
    return v;
}

StatusSnapshot TakeSnapshot(const StateSource& state, const StatusBoard& board, const SnapshotPlan& plan,
                            int64_t wall_now_ms) {
    const int64_t now = state.NowMs();
    const auto wall = [&](int64_t at) { return wall_now_ms - (now - at); };
    const GatewayCounters counters = state.Counters();
    StatusBoard::Copy copy = board.Take();

    StatusSnapshot s;
    s.version = plan.version;
    s.now_ms = wall_now_ms;
    // Filled by position, so the order here must match the members of LineView.
    s.line = {counters.line_open, counters.rounds,  counters.round_ms,       counters.requests,
              counters.clients,   now - counters.started_ms, copy.faults_last_hour, copy.faults_total};
    for (const int p : plan.panels) {
        const PanelState panel = state.Panel(p);
        PanelView view{p, PanelDigits(p), panel.writes_allowed, std::nullopt, {}};
        if (const std::optional<int64_t> good = panel.LastGoodMs()) {
            view.age_ms = now - *good;
        }
        for (const std::size_t k : plan.gates) {
            GateView v = ViewGate(p, k, panel.gates[k], now, wall_now_ms);
            for (TrendPoint point : copy.trends[{p, k}]) {
                point.at_ms = wall(point.at_ms);
                point.last_ms = wall(point.last_ms);
                v.trend.push_back(point);
            }
            view.gates.push_back(std::move(v));
        }
        s.panels.push_back(std::move(view));
    }
    // Walks backward to put the board's last record first, the order the page's countdown
    // numbering expects; the clients below keep the board's order.
    for (auto it = copy.exchanges.rbegin(); it != copy.exchanges.rend(); ++it) {
        ExchangeRecord e = *it;
        e.at_ms = wall(e.at_ms);
        s.exchanges.push_back(std::move(e));
    }
    for (ClientRecord c : copy.clients) {
        c.since_ms = wall(c.since_ms);
        s.clients.push_back(std::move(c));
    }
    for (auto it = copy.writes.rbegin(); it != copy.writes.rend(); ++it) {
        WriteRecord w = *it;
        w.at_ms = wall(w.at_ms);
        s.writes.push_back(std::move(w));
    }
    s.writes_total = copy.writes_total;
    s.http_requests = copy.http_requests;
    return s;
}

}  // namespace zorfr::gateway
