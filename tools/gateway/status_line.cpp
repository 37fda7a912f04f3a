/*
 * Builds the console's status text from the gateway's counters and each listed panel's last good
 * reading; Due limits how often it is built, and StatusText does the formatting and keeps nothing.
 */
#include "tools/gateway/status_line.h"

namespace zorfr::gateway {

std::optional<std::string> StatusLine::Due(const GatewayCounters& counters, const StateSource& state,
                                           const std::vector<int>& panels, int64_t now_ms) {
    // The first call is due at once, as last_ms_ is still empty. With every_ms_ 5000, a line at
    // 1000 is followed by one at 6000 or later.
    if (last_ms_ && now_ms - *last_ms_ < every_ms_) {
        return std::nullopt;
    }
    last_ms_ = now_ms;
    return StatusText(counters, state, panels, now_ms);
}

std::string StatusText(const GatewayCounters& counters, const StateSource& state,
                       const std::vector<int>& panels, int64_t now_ms) {
    std::string text = counters.line_open ? "" : "line down; ";
    text += "round " + std::to_string(counters.rounds) + " (" + std::to_string(counters.round_ms) + " ms), " +
            std::to_string(counters.clients) + (counters.clients == 1 ? " client, " : " clients, ") +
            std::to_string(counters.requests) + " requests;";
    for (const int p : panels) {
        const std::optional<int64_t> good = state.Panel(p).LastGoodMs();
        text += " " + PanelDigits(p) + " ";
        // Whole seconds, rounded down: 41900 ms shows as 41 s.
        text += !good ? "no good reading yet" : "good " + std::to_string((now_ms - *good) / 1000) + " s ago";
    }
    return text;
}

}  // namespace zorfr::gateway
