// The console's status line: rounds, the last round's time, clients, requests, and each panel's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gateway/core/modbus_request.h"

namespace zorfr::gateway {

class StatusLine {
  public:
    explicit StatusLine(int64_t every_ms) : every_ms_(every_ms) {}
    // The line when one is due at `now_ms`, in at most `room` characters where it can be said in them.
    std::optional<std::string> Due(const GatewayCounters& counters, const StateSource& state,
                                   const std::vector<int>& panels, int64_t now_ms,
                                   std::size_t room = std::string::npos);

  private:
    int64_t every_ms_;
    std::optional<int64_t> last_ms_;
};

// "round 12 (840 ms), 1 client, 345 requests; 05 good 2 s ago 06 no good reading yet"; when that is
// longer than `room`, "round 12 (840 ms), 1 client, 345 req; good: 05 2s, 06 -".
std::string StatusText(const GatewayCounters& counters, const StateSource& state,
                       const std::vector<int>& panels, int64_t now_ms, std::size_t room = std::string::npos);

}  // namespace zorfr::gateway
