// The panels on the line: their state, their queued faults, what they answer, and the counters the
// control port reports. Not thread-safe; the caller serialises access.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/alarms.h"
#include "tools/sim/babble.h"
#include "tools/sim/command_framer.h"
#include "tools/sim/faults.h"
#include "tools/sim/line_settings.h"
#include "tools/sim/panel_state.h"
#include "tools/sim/plant.h"
#include "tools/sim/replay.h"
#include "tools/sim/schedule.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

struct Stats {
    long commands = 0;  // complete commands seen, for any panel
    long replies = 0;   // replies sent, faulty ones included
    long starts = 0;    // starts and stops obeyed
    long stops = 0;
    long ignored = 0;     // commands for panels not played, and discarded bytes
    long faults = 0;      // faults injected
    long collisions = 0;  // two panels' replies on the line at once
    long tap_sent = 0;    // bytes that came from a tap's ports, which only listen
};

// What to do about one command.
struct Reaction {
    std::optional<Outgoing> reply;
    std::string note;  // for the trace: an injected fault or why there is no answer
    std::string what;  // what the reply is, for the trace of a collision: "reply", "late reply"
};

// Bytes a babbling panel puts on the line.
struct Noise {
    int panel;
    std::string bytes;
};

class Simulator {
  public:
    using Clock = std::chrono::steady_clock;

    // `seed` is for the walks and the babble; `clock` gives the time values move by.
    explicit Simulator(const std::vector<int>& panels, std::uint32_t seed = 1,
                       std::function<Clock::time_point()> clock = Clock::now);

    void EnableRandomFaults(double rate, std::uint32_t seed, LateRange late = {}) {
        random_.emplace(rate, seed, late);
    }
    // Answers from a recording instead of from the panels.
    void SetReplay(Replay replay) { replay_.emplace(std::move(replay)); }
    // The line's settings, which a panel with the wrong settings does not have.
    void SetLine(const LineSettings& line) { line_ = line; }

    Reaction OnFrame(const Frame& frame);
    void OnDiscard() { ++stats_.ignored; }
    // Two panels' replies met on the line (the line decides that, see Wire).
    void OnCollision() { ++stats_.collisions; }
    void OnTapInput(std::size_t bytes) { stats_.tap_sent += static_cast<long>(bytes); }
    // What the babbling panels have put on the line since the last call.
    std::vector<Noise> TakeNoise();
    // When a babbling panel has its next byte; nothing when none babbles.
    std::optional<Clock::time_point> NextNoise() const;

    bool Plays(int panel) const { return panels_.contains(panel); }
    std::vector<int> Panels() const;
    // The panel's values now; nothing when the panel is not played.
    std::optional<PanelState> Panel(int panel);

    Refusal Set(int panel, std::string_view field, std::string_view value);
    Refusal AddAlarm(const AlarmRule& rule);
    Refusal AddFault(int panel, const Fault& fault);
    Refusal ClearFaults(int panel);

    const Stats& stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }
    // The last command received for the panel, played or not; empty when none came.
    const std::string& LastCommand(int panel) const { return last_[static_cast<std::size_t>(panel)]; }

  private:
    std::optional<Fault> NextFault(int panel, bool start_stop);
    Refusal Unplayed(int panel) const;
    // Starts or ends the panel's noise as its current fault says.
    void FollowBabble(int panel, Clock::time_point now);

    std::function<Clock::time_point()> clock_;
    std::uint32_t seed_;
    LineSettings line_;
    std::map<int, Plant> panels_;
    std::map<int, FaultQueue> faults_;
    std::map<int, Babble> babbling_;
    std::optional<RandomFaults> random_;
    std::optional<Replay> replay_;
    std::array<std::string, LAST_PANEL + 1> last_;
    Stats stats_;
};

}  // namespace zorfr::sim
