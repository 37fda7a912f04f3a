// The driver's thread: the only caller of the driver. It reads the configured gates round after round on a
// period into the cache (each gate in the rounds its scan class says), sends start/stop orders between two
// readings, and opens the line again, with a growing pause, when the port failed or does not open.
//
// A panel that does not answer costs four reply timeouts for each gate tried. It is tried one gate a round,
// after the panels that answer, and that try gives way to a start or stop: once an order waits, the try
// ends at once without another command, the order goes out, and the panel is tried again next round. So a
// write waits at most one reading of a panel that answers; only the reading that first finds a panel
// silent runs whole (it cannot be told from a slow one before its tries are done).
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "tools/gateway/core/cache.h"
#include "tools/gateway/core/event_log.h"
#include "tools/gateway/core/gate_source.h"
#include "tools/gateway/core/write_queue.h"

namespace zorfr::gateway {

struct PollPlan {
    std::vector<int> panels;
    std::vector<std::size_t> gates;
    std::vector<ScanClass> scan;
    int64_t period_ms = 1000;  // from a round's start to the next one's; 0: back to back
    int64_t first_backoff_ms = 1000;
    int64_t longest_backoff_ms = 30000;
};

class Poller {
  public:
    using Clock = std::function<int64_t()>;

    Poller(GateSource& source, Cache& cache, WriteQueue& writes, EventLog& log, PollPlan plan, Clock clock);

    // Until `stop`; closes the line at the end.
    void Run(const std::atomic<bool>& stop);

    // The steps of Run, for the tests. Open: true when the line is open (now or already).
    bool Open();
    // One round; false when the line was lost on the way (it is then closed).
    bool Round(const std::atomic<bool>& stop);
    void ServeWrites();

  private:
    void ReadPanel(int panel, const std::atomic<bool>& stop);
    bool Due(int panel, std::size_t gate) const;
    void LoseLine(const std::string& why);
    void Pause(int64_t ms, const std::atomic<bool>& stop);
    void Say(const std::string& kind, const std::string& text, nlohmann::ordered_json fields);

    GateSource& source_;
    Cache& cache_;
    WriteQueue& writes_;
    EventLog& log_;
    PollPlan plan_;
    Clock clock_;
    bool open_ = false;
    bool lost_ = false;
    std::string refusal_;  // why the line did not open, last time
    int64_t backoff_ms_ = 0;
    std::vector<bool> answering_;  // by panel number: its last reading had an answer
    uint64_t round_ = 0;           // rounds begun
};

}  // namespace zorfr::gateway
