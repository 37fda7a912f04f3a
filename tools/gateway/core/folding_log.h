// Between the gateway and its log: events of one kind from one client that come often are told once and
// then counted ("1,203 more like this from 127.0.0.2 in the last 10 s"), so no client can fill the console
// or the disk with its connections, resets and exceptions. Events with no fold key pass as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "tools/gateway/core/event_log.h"

namespace zorfr::gateway {

class FoldingLog : public EventLog {
  public:
    using Clock = std::function<int64_t()>;  // ms, monotonic
    static constexpr int64_t WINDOW_MS = 10000;
    // Clients told apart; beyond it the rest are folded together ("from other addresses").
    static constexpr std::size_t MOST_SOURCES = 64;

    FoldingLog(EventLog& next, Clock clock, int64_t window_ms = WINDOW_MS)
        : next_(next), clock_(std::move(clock)), window_ms_(window_ms) {}

    void Log(const Event& event) override;
    // Tells the counts of the windows that have ended; called now and then (every step of the server).
    void Tick();
    // Tells every count now (at the end).
    void Flush();

  private:
    struct Window {
        int64_t start_ms = 0;
        uint64_t more = 0;
        Event first;  // its kind, detail, fold and source
    };
    void Release(bool all);

    EventLog& next_;
    Clock clock_;
    int64_t window_ms_;
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Window> windows_;  // by source and kind
};

// "1,203"
std::string Grouped(uint64_t n);

}  // namespace zorfr::gateway
