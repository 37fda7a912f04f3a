// Values that move: a field may follow a ramp, a sine or a bounded random walk instead of holding still.
// A motion is evaluated when a reply is built, from the time it was set.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>

#include "tools/sim/screens.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

// From FROM to TO in PERIOD, back to FROM in PERIOD, and again.
struct Ramp {
    int from;
    int to;
    std::chrono::milliseconds period;
};

// MID + AMPLITUDE x sin(2 pi t / PERIOD), starting at MID on its way up.
struct Sine {
    int mid;
    int amplitude;
    std::chrono::milliseconds period;
};

// Starts halfway between MIN and MAX and moves by up to STEP either way once a second, never leaving them.
struct Walk {
    int min;
    int max;
    int step;
    std::optional<std::uint32_t> seed;  // nothing: the simulator's --seed
};

using MotionForm = std::variant<Ramp, Sine, Walk>;

// Nothing when `text` does not name a motion (it is a plain value); otherwise the motion or what is wrong.
std::optional<Result<MotionForm>> ParseMotion(std::string_view text);

// "500ms", "60s", "5m".
std::optional<std::chrono::milliseconds> ParsePeriod(std::string_view text);

// The lowest and the highest value the motion can give.
Range Span(const MotionForm& form);

// Lines for --help.
std::string MotionHelp();

class Motion {
  public:
    using Clock = std::chrono::steady_clock;

    // `salt` tells the walks of different fields apart, so that they do not move in step.
    Motion(const MotionForm& form, Clock::time_point start, std::uint32_t default_seed, std::uint32_t salt);

    // Not const: a walk takes the steps that have come due since it was last asked.
    int ValueAt(Clock::time_point now);

  private:
    int WalkTo(const Walk& walk, long long steps);

    MotionForm form_;
    Clock::time_point start_;
    std::mt19937 generator_;
    int walked_ = 0;  // the walk's value after `steps_` steps
    long long steps_ = 0;
};

}  // namespace zorfr::sim
