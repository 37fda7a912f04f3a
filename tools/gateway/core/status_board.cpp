/*
 * Collects readings and events into bounded stores and hands out copies of them. RecordingSource
 * passes each reading through and calls Record, which counts faults and keeps the exchange; Trend
 * and Observe feed the other stores, and Take copies them all. The public methods lock mutex_
 * themselves, while Fault and Prune expect it held, as the mutex is not recursive.
 */
#include "tools/gateway/core/status_board.h"

#include <algorithm>

namespace zorfr::gateway {
namespace {

constexpr int64_t MINUTE_MS = 60000;

// The order decides: a reading with no answer counts as NO_ANSWER whatever its verdict, so a
// reading adds one fault at most.
std::optional<FaultKind> KindOf(const Reading& reading) {
    // The port's failure is counted once, by the poller's "lost" event that follows it.
    if (reading.line_lost) {
        return std::nullopt;
    }
    if (reading.no_answer) {
        return FaultKind::NO_ANSWER;
    }
    if (reading.verdict == Status::SUSPECT) {
        return FaultKind::SUSPECT;
    }
    if (reading.verdict == Status::FAILED) {
        return FaultKind::FAILED;
    }
    return std::nullopt;
}

template <typename T>
void KeepLast(std::deque<T>& records, std::size_t most) {
    while (records.size() > most) {
        records.pop_front();
    }
}

// A field that is missing or not a string reads as empty, so callers need no check of their own.
std::string Text(const nlohmann::ordered_json& fields, const char* key) {
    const auto it = fields.find(key);
    return it != fields.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
    // Indexed by the enum's value, so the names must keep FaultKind's order.
    static const char* const NAMES[FAULT_KINDS] = {"no_answer", "suspect", "failed", "line_lost"};
    return NAMES[static_cast<std::size_t>(kind)];
}

StatusBoard::StatusBoard(Clock clock, BoardLimits limits) : clock_(std::move(clock)), limits_(limits) {}

void StatusBoard::Record(int panel, std::size_t gate, const Reading& reading, const std::string& exchange) {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    Prune(now);
    if (const std::optional<FaultKind> kind = KindOf(reading)) {
        Fault(*kind, now);
    }
    exchanges_.push_back({now, GateAddress(panel, gate), reading.verdict, reading.reason, exchange});
    KeepLast(exchanges_, limits_.exchanges);
}

void StatusBoard::Trend(int panel, std::size_t gate, const Reading& reading) {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    Prune(now);
    // Only values that can be trusted make a trend; a set-point block is no line to draw.
    if (reading.verdict != Status::GOOD || PanelGates()[gate].values != 1) {
        return;
    }
    const int16_t value = reading.values[0];
    std::deque<TrendPoint>& points = trends_[{panel, gate}];
    // Rounds down to the bucket's start: with 10000 ms steps, 123456 falls in bucket 120000. The
    // step must not be 0.
    const int64_t bucket = now - now % limits_.trend_step_ms;
    if (points.empty() || points.back().at_ms != bucket) {
        points.push_back({bucket, now, value, value, value});
    } else {
        TrendPoint& p = points.back();
        p.low = std::min(p.low, value);
        p.high = std::max(p.high, value);
        p.last = value;
        p.last_ms = now;
    }
}

// The caller holds mutex_. Only the newest minute is compared, which relies on a clock that does
// not go back; 125000 counts under minute 120000.
void StatusBoard::Fault(FaultKind kind, int64_t now) {
    const int64_t minute = now - now % MINUTE_MS;
    if (fault_minutes_.empty() || fault_minutes_.back().first != minute) {
        fault_minutes_.push_back({minute, {}});
    }
    ++fault_minutes_.back().second[static_cast<std::size_t>(kind)];
    ++faults_total_[static_cast<std::size_t>(kind)];
}

// The caller holds mutex_. An entry goes only when its whole span has left the window: at 3725000
// with an hour's window, oldest is 125000, so minute 60000 (ends at 120000) goes and minute 120000
// stays. A gate whose points have all gone keeps its key with an empty list.
void StatusBoard::Prune(int64_t now) {
    const int64_t oldest = now - limits_.window_ms;
    while (!fault_minutes_.empty() && fault_minutes_.front().first + MINUTE_MS <= oldest) {
        fault_minutes_.pop_front();
    }
    for (auto& [key, points] : trends_) {
        while (!points.empty() && points.front().at_ms + limits_.trend_step_ms <= oldest) {
            points.pop_front();
        }
    }
}

void StatusBoard::Observe(const Event& event) {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    const nlohmann::ordered_json& f = event.fields;
    if (!f.is_object()) {
        return;
    }
    if (event.kind == "client") {
        const std::string what = Text(f, "event");
        const std::string who = Text(f, "client");
        // Done for any client event: a disconnection needs nothing more, and an address that
        // connects again is not listed twice.
        std::erase_if(clients_, [&](const ClientRecord& c) { return c.address == who; });
        if (what == "connected" && clients_.size() < limits_.clients) {
            clients_.push_back({who, now});
        }
    } else if (event.kind == "write") {
        const auto panel = f.find("panel");
        writes_.push_back({now, panel != f.end() && panel->is_number_integer() ? panel->get<int>() : 0,
                           Text(f, "command"), Text(f, "client"), Text(f, "result"), Text(f, "reason")});
        KeepLast(writes_, limits_.writes);
        ++writes_total_;
    } else if (event.kind == "line" && Text(f, "event") == "lost") {
        Prune(now);
        Fault(FaultKind::LINE_LOST, now);
    } else if (event.kind == "panel" && Text(f, "event") == "revised") {
        Prune(now);
        // Record counted nothing for a reading that came in good, so its revision is counted here.
        Fault(FaultKind::SUSPECT, now);
        // The exchange that brought it says so too.
        const std::string gate = Text(f, "gate");
        // Searches from the newest back; if the gate's newest exchange is not good, or none is
        // left in the store, no record changes.
        const auto last = std::find_if(exchanges_.rbegin(), exchanges_.rend(),
                                       [&](const ExchangeRecord& e) { return e.gate == gate; });
        if (last != exchanges_.rend() && last->verdict == Status::GOOD) {
            last->verdict = Status::SUSPECT;
            last->reason = Text(f, "reason");
        }
    }
}

void StatusBoard::CountHttpRequest() {
    std::lock_guard lock(mutex_);
    ++http_requests_;
}

StatusBoard::Copy StatusBoard::Take() const {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    Copy copy;
    // Take is const and cannot prune, so it applies Prune's test reversed; without it, old points
    // would show when nothing new has been recorded.
    const int64_t oldest = now - limits_.window_ms;
    for (const auto& [key, points] : trends_) {
        std::vector<TrendPoint>& out = copy.trends[key];
        for (const TrendPoint& p : points) {
            if (p.at_ms + limits_.trend_step_ms > oldest) {
                out.push_back(p);
            }
        }
    }
    for (const auto& [minute, counts] : fault_minutes_) {
        if (minute + MINUTE_MS > oldest) {
            for (std::size_t k = 0; k < FAULT_KINDS; ++k) {
                copy.faults_last_hour[k] += counts[k];
            }
        }
    }
    copy.faults_total = faults_total_;
    copy.exchanges.assign(exchanges_.begin(), exchanges_.end());
    copy.clients = clients_;
    copy.writes.assign(writes_.begin(), writes_.end());
    copy.writes_total = writes_total_;
    copy.http_requests = http_requests_;
    return copy;
}

Reading RecordingSource::Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to, Then then) {
    Reading reading = inner_.Read(panel, gate, yield_to, then);
    // A reading cut short for a write is none at all: nothing to count or show.
    if (!reading.cut) {
        // Asked for right after the inner call, since exchange_ gives the last call's bytes.
        board_.Record(panel, gate, reading, exchange_ ? exchange_() : "");
    }
    return reading;
}

}  // namespace zorfr::gateway
