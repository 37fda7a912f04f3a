// Reads every gate of every played panel the way the driver does (its own commands, lengths and decoders)
// and checks that a reply without an injected fault is whole and says what the panel holds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "panel/commands.h"
#include "tools/sim/simulator.h"

namespace zorfr::fuzz {

// A clock the target moves: motions, alarms and babble see the times it is set to.
class FakeClock {
  public:
    using Clock = sim::Simulator::Clock;
    std::function<Clock::time_point()> Function() {
        return [this] { return now_; };
    }
    void Advance(std::chrono::milliseconds by) { now_ += by; }

  private:
    Clock::time_point now_{std::chrono::hours(24)};
};

// The most bytes one reply or one batch of noise may have, faults included.
constexpr size_t MOST_REPLY_BYTES = 200'000;

// The command as the simulator's framer cuts it out of the line's bytes.
sim::Frame FrameOf(const Command& command);

// The simulator's reply to the command, when no fault was injected into it (whole, as long as the driver
// expects); nothing otherwise (bounded by MOST_REPLY_BYTES).
std::optional<std::string> Exchange(sim::Simulator& simulator, const Command& command);

// One round over the panels (the first two and the last two played); babble noise that came due is taken and
// bounded.
void CheckEveryGate(sim::Simulator& simulator);

}  // namespace zorfr::fuzz
