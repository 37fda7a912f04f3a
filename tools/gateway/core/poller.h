// The driver's thread: the only caller of the driver. It reads the configured gates round after round on a
// period into the cache (each gate in the rounds its scan class says), sends start/stop orders between two
// readings, and opens the line again, with a growing pause, when the port failed or does not open.
//
// A panel that does not answer costs four reply timeouts for each gate tried. It is tried one gate a round,
// after the panels that answer, and that try gives way to a start or stop: once an order waits, the try
// ends at once without another command, the order goes out, and the panel is tried again next round. So a
// write waits at most one reading of a panel that answers; only the reading that first finds a panel
// silent runs whole (it cannot be told from a slow one before its tries are done).
//
// A good reading is served only once the line can no longer show evidence against it: a second reply of
// its shape behind the one taken, which the next call's trace shows (the bytes its purge throws away, and
// those within the reading's reply window). So each good reading is held until the next call, a read or a
// write, has been judged, and served then, or stored suspect when that call revises it. The round's last
// reading waits so through the period's pause; it looks for a second reply itself before the pause when one
// of its shape may still be on its way, so that a suspect verdict comes at once.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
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

    // Called with each good reading as it is served (the status page draws its trend from them).
    using Served = std::function<void(int panel, std::size_t gate, const Reading& reading)>;
    void OnServed(Served served) { served_ = std::move(served); }

    // Until `stop`; closes the line at the end.
    void Run(const std::atomic<bool>& stop);

    // The steps of Run, for the tests. Open: true when the line is open (now or already).
    bool Open();
    // One round; false when the line was lost on the way (it is then closed).
    bool Round(const std::atomic<bool>& stop);
    void ServeWrites();

  private:
    // The reading judged last, good, held back until the next call is judged.
    struct Held {
        int panel = 0;
        std::size_t gate = 0;
        Reading reading;
        int64_t read_ms = 0;
    };

    void ReadPanel(int panel, const std::atomic<bool>& stop);
    bool Due(int panel, std::size_t gate) const;
    void Keep(int panel, std::size_t gate, const Reading& reading);
    // What the call just judged says of the reading held: served good, or suspect after all; `seen` false:
    // the port failed, and the call could see nothing either way.
    void Settle(const std::optional<std::string>& revises, bool seen);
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
    Served served_;
    std::optional<Held> held_;
    std::optional<std::pair<int, std::size_t>> last_of_round_;  // the round's last gate due
};

}  // namespace zorfr::gateway
