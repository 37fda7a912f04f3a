/*
 * Passes on the first event of each source and fold key, then counts repeats in a window until it
 * ends. Log and Tick close the windows that have run their time, Flush closes all of them, and a
 * closed window with repeats yields one summary.
 */
#include "tools/gateway/core/folding_log.h"

#include <vector>

namespace zorfr::gateway {
namespace {

// The source of whatever comes once MOST_SOURCES are told apart.
constexpr const char* OTHERS = "other addresses";

Event Summary(const Event& first, uint64_t more, int64_t seconds) {
    const std::string from = first.from.empty() ? "" : " from " + first.from;
    Event summary;
    summary.kind = first.kind;
    summary.detail = first.detail;
    summary.text = Grouped(more) + " more like this" + from + " in the last " + std::to_string(seconds) +
                   " s (" + first.fold + ")";
    summary.fields = {{"event", "folded"}, {"like", first.fold}, {"count", more}, {"seconds", seconds}};
    if (!first.from.empty()) {
        summary.fields["from"] = first.from;
    }
    return summary;
}

}  // namespace

std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so earlier insertions do not shift later ones: 1234567 becomes
    // 1234,567 and then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

void FoldingLog::Log(const Event& event) {
    if (event.fold.empty()) {
        next_.Log(event);
        return;
    }
    // Ended windows must close first, or this event would be added to an old count instead of
    // being told and opening a new window.
    Release(false);
    {
        std::lock_guard lock(mutex_);
        std::pair<std::string, std::string> key{event.from, event.fold};
        std::size_t sources = 0;
        for (const auto& [k, w] : windows_) {
            sources += k.second == event.fold ? 1 : 0;
        }
        // A source that already has its window keeps it; with 64 windows for this fold, a new
        // source shares the one for the others.
        if (windows_.count(key) == 0 && sources >= MOST_SOURCES) {
            key.first = OTHERS;
        }
        const auto it = windows_.find(key);
        if (it != windows_.end()) {
            ++it->second.more;
            return;
        }
        Window window;
        window.start_ms = clock_();
        window.first = event;
        window.first.from = key.first;
        windows_.emplace(key, window);
    }
    next_.Log(event);
}

void FoldingLog::Tick() {
    Release(false);
}

void FoldingLog::Flush() {
    Release(true);
}

// Summaries are told outside the lock: the next log has its own.
void FoldingLog::Release(bool all) {
    std::vector<Event> told;
    {
        std::lock_guard lock(mutex_);
        const int64_t now = clock_();
        for (auto it = windows_.begin(); it != windows_.end();) {
            const int64_t lasted = now - it->second.start_ms;
            if (!all && lasted < window_ms_) {
                ++it;
                continue;
            }
            // With no repeats there is nothing to add, as the first event was told when the window
            // opened.
            if (it->second.more > 0) {
                // A flush can cut a window short, so its real length is given, rounded up: 2300 ms
                // is told as 3 s.
                told.push_back(Summary(it->second.first, it->second.more,
                                       all ? (lasted + 999) / 1000 : window_ms_ / 1000));
            }
            it = windows_.erase(it);
        }
    }
    for (const Event& e : told) {
        next_.Log(e);
    }
}

}  // namespace zorfr::gateway
