// The panels on the line: their state, their queued faults, what they answer, and the counters the
// control port reports. Not thread-safe; the caller serialises access.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/commands.h"
#include "tools/sim/faults.h"
#include "tools/sim/panel_state.h"
#include "tools/sim/schedule.h"
#include "tools/sim/text.h"

namespace zorfr::sim {

struct Stats {
    long commands = 0;  // complete commands seen, for any panel
    long replies = 0;   // replies sent, faulty ones included
    long starts = 0;    // starts and stops obeyed
    long stops = 0;
    long ignored = 0;  // commands for panels not played, and discarded bytes
    long faults = 0;   // faults injected
};

// What to do about one command.
struct Reaction {
    std::optional<Outgoing> reply;
    std::string note;  // for the trace: an injected fault or why there is no answer
};

class Simulator {
  public:
    explicit Simulator(const std::vector<int>& panels);

    void EnableRandomFaults(double rate, std::uint32_t seed) { random_.emplace(rate, seed); }

    Reaction OnFrame(const Frame& frame);
    void OnDiscard() { ++stats_.ignored; }

    bool Plays(int panel) const { return panels_.contains(panel); }
    std::vector<int> Panels() const;
    // Nothing when the panel is not played.
    const PanelState* Panel(int panel) const;

    Refusal Set(int panel, std::string_view field, std::string_view value);
    Refusal AddFault(int panel, const Fault& fault);
    Refusal ClearFaults(int panel);

    const Stats& stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }
    // The last command received for the panel, played or not; empty when none came.
    const std::string& LastCommand(int panel) const { return last_[static_cast<std::size_t>(panel)]; }

  private:
    std::optional<Fault> NextFault(int panel, bool start_stop);
    Refusal Unplayed(int panel) const;

    std::map<int, PanelState> panels_;
    std::map<int, FaultQueue> faults_;
    std::optional<RandomFaults> random_;
    std::array<std::string, LAST_PANEL + 1> last_;
    Stats stats_;
};

}  // namespace zorfr::sim
