// The readings of every configured gate with their verdicts and ages, written by the driver's thread and
// read by the network's: every access under one lock, each answer from one consistent copy.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "tools/gateway/core/gate_source.h"
#include "tools/gateway/core/modbus_request.h"

namespace zorfr::gateway {

class Cache : public StateSource {
  public:
    using Clock = std::function<int64_t()>;  // ms, monotonic

    // Gates not in `gates` are not polled and say so.
    Cache(Clock clock, const std::vector<int>& panels, const std::vector<std::size_t>& gates,
          const std::set<int>& writable, const std::vector<ScanClass>& scan = {});

    // `read_ms`: when the reading was taken, if before now (one held back until the next call confirmed it).
    void Store(int panel, std::size_t gate, const Reading& reading, std::optional<int64_t> read_ms = {});
    void RoundStarted();
    void RoundDone(uint32_t round_ms);
    void SetLineOpen(bool open);
    void CountRequest();
    void SetClients(uint16_t clients);

    // Waits until something changed since the count `seen`, or `ms` passed; the count of changes now. For a
    // reader that passes changes on (MQTT) as soon as they are made.
    uint64_t WaitForChange(uint64_t seen, int64_t ms) const;

    PanelState Panel(int panel) const override;
    GatewayCounters Counters() const override;
    int64_t NowMs() const override { return clock_(); }

  private:
    Clock clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    uint64_t changes_ = 0;
    std::vector<PanelState> panels_;  // by panel number
    GatewayCounters counters_;
};

}  // namespace zorfr::gateway
