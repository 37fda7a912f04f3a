/*
 * Builds the gateway's one-line console summary and limits how often it is given. Due keeps the
 * time of the last line and hands the rest to StatusText, which tries the long wording first and
 * falls back on the short one. Said writes both from the same figures.
 */
#include "tools/gateway/core/status_line.h"

namespace zorfr::gateway {

std::optional<std::string> StatusLine::Due(const GatewayCounters& counters, const StateSource& state,
                                           const std::vector<int>& panels, int64_t now_ms, std::size_t room) {
    // With no earlier line the first call is due at once. With every_ms_ 2000 and a line at 5000,
    // a call at 6999 gives nothing and one at 7000 gives the next.
    if (last_ms_ && now_ms - *last_ms_ < every_ms_) {
        return std::nullopt;
    }
    last_ms_ = now_ms;
    return StatusText(counters, state, panels, now_ms, room);
}

namespace {

std::string Said(const GatewayCounters& counters, const StateSource& state, const std::vector<int>& panels,
                 int64_t now_ms, bool brief) {
    std::string text = counters.line_open ? "" : "line down; ";
    text += "round " + std::to_string(counters.rounds) + " (" + std::to_string(counters.round_ms) + " ms), " +
            std::to_string(counters.clients) + (counters.clients == 1 ? " client, " : " clients, ") +
            std::to_string(counters.requests) + (brief ? " req; good:" : " requests;");
    for (std::size_t k = 0; k < panels.size(); ++k) {
        const int p = panels[k];
        const std::optional<int64_t> good = state.Panel(p).LastGoodMs();
        // Ages are cut to whole seconds, so 2999 ms reads as 2.
        const std::string age = good ? std::to_string((now_ms - *good) / 1000) : "";
        if (brief) {
            text += (k == 0 ? " " : ", ") + PanelDigits(p) + " " + (good ? age + "s" : "-");
        } else {
            text += " " + PanelDigits(p) + " " + (good ? "good " + age + " s ago" : "no good reading yet");
        }
    }
    return text;
}

}  // namespace

// A console line longer than the window wraps and scrolls the console each time it is shown.
std::string StatusText(const GatewayCounters& counters, const StateSource& state,
                       const std::vector<int>& panels, int64_t now_ms, std::size_t room) {
    const std::string full = Said(counters, state, panels, now_ms, false);
    // The short wording is the last resort and is returned uncut, even when it too is longer than
    // room.
    return full.size() <= room ? full : Said(counters, state, panels, now_ms, true);
}

}  // namespace zorfr::gateway
