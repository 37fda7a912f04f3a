/*
 * Keeps the latest verdict, age and last good values of each gate together with the gateway's
 * counters. A single mutex covers both once the constructor is done, and readers get copies, so a
 * caller never holds a reference into state that a later Store changes. Stores, finished rounds
 * and line changes also raise a change count and wake those blocked in WaitForChange.
 */
#include "tools/gateway/core/cache.h"

#include <algorithm>

namespace zorfr::gateway {

Cache::Cache(Clock clock, const std::vector<int>& panels, const std::vector<std::size_t>& gates,
             const std::set<int>& writable, const std::vector<ScanClass>& scan)
    : clock_(std::move(clock)), panels_(LAST_PANEL + 1) {
    // The vector has a slot for each number from 0 to LAST_PANEL, so a panel's number is its
    // index.
    for (int p = 0; p <= LAST_PANEL; ++p) {
        panels_[static_cast<std::size_t>(p)].panel = p;
    }
    for (const int p : panels) {
        PanelState& panel = panels_[static_cast<std::size_t>(p)];
        panel.configured = true;
        panel.writes_allowed = writable.count(p) > 0;
        for (std::size_t k = 0; k < panel.gates.size(); ++k) {
            const bool polled = std::find(gates.begin(), gates.end(), k) != gates.end();
            panel.gates[k].status = polled ? Status::NOT_READ : Status::NOT_POLLED;
            panel.gates[k].every = RoundsBetween(scan, p, k);
        }
    }
    // The member is called here because the parameter `clock` has already been moved from.
    counters_.started_ms = clock_();
    counters_.panels = static_cast<uint16_t>(panels.size());
}

void Cache::Store(int panel, std::size_t gate, const Reading& reading, std::optional<int64_t> read_ms) {
    const int64_t now = read_ms.value_or(clock_());
    std::lock_guard lock(mutex_);
    GateState& state = panels_[static_cast<std::size_t>(panel)].gates[gate];
    state.status = reading.verdict;
    state.read_ms = now;
    state.reason = reading.verdict == Status::GOOD ? "" : reading.reason;
    // A failed reading leaves `good` and `good_ms` alone: the last good values stay available and
    // their age keeps growing, while `status` and `read_ms` tell of the failure.
    if (reading.verdict == Status::GOOD) {
        state.good = reading.values;
        state.good_ms = now;
        counters_.last_good_ms[static_cast<std::size_t>(panel)] = now;
    }
    ++changes_;
    changed_.notify_all();
}

void Cache::RoundStarted() {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    counters_.round_started_ms = now;
}

void Cache::RoundDone(uint32_t round_ms) {
    std::lock_guard lock(mutex_);
    ++counters_.rounds;
    counters_.round_ms = round_ms;
    ++changes_;
    changed_.notify_all();
}

void Cache::SetLineOpen(bool open) {
    std::lock_guard lock(mutex_);
    counters_.line_open = open;
    ++changes_;
    changed_.notify_all();
}

// The predicate is tested before sleeping, so a change made since `seen` returns at once: with
// `seen` 7 and the count at 9, the answer is 9 without a wait. Pass the result back as the next
// `seen`. A negative `ms` counts as 0.
uint64_t Cache::WaitForChange(uint64_t seen, int64_t ms) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(ms, 0)),
                      [&] { return changes_ != seen; });
    return changes_;
}

void Cache::CountRequest() {
    std::lock_guard lock(mutex_);
    ++counters_.requests;
}

void Cache::SetClients(uint16_t clients) {
    std::lock_guard lock(mutex_);
    counters_.clients = clients;
}

PanelState Cache::Panel(int panel) const {
    std::lock_guard lock(mutex_);
    return panels_[static_cast<std::size_t>(std::clamp(panel, 0, LAST_PANEL))];
}

GatewayCounters Cache::Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

}  // namespace zorfr::gateway
