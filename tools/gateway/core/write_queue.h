// Start/stop orders from the clients to the driver's thread, which sends each at its next chance, once. An
// order whose deadline passes before the driver took it is withdrawn and never sent; one the driver has
// taken runs to its end, whatever the client was told meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/gateway/core/gate_source.h"

namespace zorfr::gateway {

struct WriteOrder {
    uint64_t id = 0;
    int panel = 0;
    bool start = false;
    std::string client;  // the client's address, for the log
    int64_t deadline_ms = 0;
};

struct WriteDone {
    WriteOrder order;
    WriteOutcome outcome;
};

enum class Withdrawal { WITHDRAWN, RUNNING, DONE };

class WriteQueue {
  public:
    uint64_t Push(WriteOrder order);  // gives the order's id
    // Network side: withdraw an order whose deadline passed. WITHDRAWN: it was never sent.
    Withdrawal Withdraw(uint64_t id);
    std::vector<WriteDone> TakeDone();

    // Driver side: the oldest order; one whose deadline passed by `now_ms` is withdrawn instead, never sent.
    std::optional<WriteOrder> Take(int64_t now_ms);
    void Finish(const WriteOrder& order, const WriteOutcome& outcome);
    // Waits until an order is queued, `ms` passed, or Shutdown; true when an order waits.
    bool WaitForOrder(int64_t ms);
    void Shutdown();
    // True while an order waits for the driver: a reading that may give way to writes watches it.
    const std::atomic<bool>& waiting() const { return waiting_; }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WriteOrder> queued_;
    std::vector<uint64_t> running_;
    std::vector<uint64_t> withdrawn_;  // by Take, for Withdraw to report
    std::vector<WriteDone> done_;
    uint64_t next_id_ = 1;
    bool shut_ = false;
    std::atomic<bool> waiting_{false};
};

}  // namespace zorfr::gateway
