/*
 * Turns texts such as "ramp:150:180:60s" into motions and works out their value at a given time.
 * ParseMotion picks the shape by its name and hands the split text to that shape's Make function,
 * which checks the numbers the later arithmetic relies on. Ramps and sines are computed afresh
 * from the time since the start. A walk instead keeps its position, step count and generator in
 * the Motion, so asking for its value changes it.
 */
#include "tools/sim/motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zorfr::sim {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds LONGEST_PERIOD = std::chrono::hours(24);
constexpr milliseconds WALK_EVERY = std::chrono::seconds(1);

struct Unit {
    std::string_view suffix;
    long long ms;
};
// Longest suffix first, so that "ms" is not read as minutes and a stray "s".
constexpr std::array<Unit, 3> UNITS = {{{"ms", 1}, {"s", 1000}, {"m", 60'000}}};

struct Shape {
    std::string_view name;
    std::string_view usage;
    std::string_view help;
};
// ParseMotion picks entries by index, so their order is tied to its three tests. The second line
// of the walk's help is indented by hand to the column that MotionHelp pads to.
constexpr std::array<Shape, 3> SHAPES = {{
    {"ramp", "ramp:FROM:TO:PERIOD", "from FROM to TO in PERIOD, back in PERIOD, and again"},
    {"sine", "sine:MID:AMPLITUDE:PERIOD", "MID + AMPLITUDE x sin(2 pi t / PERIOD), from MID upwards"},
    {"walk", "walk:MIN:MAX:STEP[:SEED]",
     "from halfway, up to STEP either way each second, within MIN..MAX;\n"
     "                              seeded by SEED (default --seed), so that a run repeats"},
}};

// Quotes the whole text, for instance "bad walk 'walk:9:1:2': MIN is above MAX (want
// walk:MIN:MAX:STEP[:SEED])".
Failure Usage(const Shape& shape, std::string_view text, std::string_view why) {
    return Failure{"bad " + std::string(shape.name) + " '" + std::string(text) + "': " + std::string(why) +
                   " (want " + std::string(shape.usage) + ")"};
}

struct Numbers {
    std::vector<int> values;
    std::optional<milliseconds> period;
};

// The parts after the shape's name: `count` numbers, then a period when `with_period`.
std::optional<Numbers> ReadParts(const std::vector<std::string_view>& parts, std::size_t count,
                                 bool with_period) {
    // The parts are indexed without a check, so the caller must have tested their number: `count`
    // + 1 of them, and one more with a period. parts[0] is the shape's name and is skipped.
    Numbers numbers;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::optional<int> number = ParseInt(parts[i]);
        if (!number) {
            return std::nullopt;
        }
        numbers.values.push_back(*number);
    }
    if (with_period) {
        numbers.period = ParsePeriod(parts[count + 1]);
        if (!numbers.period) {
            return std::nullopt;
        }
    }
    return numbers;
}

Result<MotionForm> MakeRamp(const Shape& shape, std::string_view text,
                            const std::vector<std::string_view>& parts) {
    // Four parts are the name, two numbers and the period. FROM may be above TO; the ramp then
    // starts downwards.
    const std::optional<Numbers> n = parts.size() == 4 ? ReadParts(parts, 2, true) : std::nullopt;
    if (!n) {
        return Usage(shape, text, "two whole numbers and a period such as 500ms, 60s or 5m");
    }
    return MotionForm{Ramp{n->values[0], n->values[1], *n->period}};
}

Result<MotionForm> MakeSine(const Shape& shape, std::string_view text,
                            const std::vector<std::string_view>& parts) {
    const std::optional<Numbers> n = parts.size() == 4 ? ReadParts(parts, 2, true) : std::nullopt;
    if (!n) {
        return Usage(shape, text, "two whole numbers and a period such as 500ms, 60s or 5m");
    }
    // Span takes MID - AMPLITUDE as the low end, which a negative amplitude would turn into the
    // high one. Zero is accepted and holds the value at MID.
    if (n->values[1] < 0) {
        return Usage(shape, text, "the amplitude is negative");
    }
    return MotionForm{Sine{n->values[0], n->values[1], *n->period}};
}

Result<MotionForm> MakeWalk(const Shape& shape, std::string_view text,
                            const std::vector<std::string_view>& parts) {
    // One number for each part after the name, so three without a seed and four with one.
    const std::optional<Numbers> n =
        parts.size() == 4 || parts.size() == 5 ? ReadParts(parts, parts.size() - 1, false) : std::nullopt;
    if (!n) {
        return Usage(shape, text, "three or four whole numbers");
    }
    const std::vector<int>& v = n->values;
    // Equal bounds pass; WalkTo then cuts the step to 0 and the value stands still.
    if (v[0] > v[1]) {
        return Usage(shape, text, "MIN is above MAX");
    }
    if (v[2] < 1) {
        return Usage(shape, text, "STEP must be 1 or more");
    }
    if (v.size() == 4 && v[3] < 0) {
        return Usage(shape, text, "SEED is negative");
    }
    // Stays empty when no seed is given, which makes the Motion constructor fall back to its
    // default seed.
    std::optional<std::uint32_t> seed;
    if (v.size() == 4) {
        seed = static_cast<std::uint32_t>(v[3]);
    }
    return MotionForm{Walk{v[0], v[1], v[2], seed}};
}

// Whole milliseconds, held at 0 when `now` lies before the start, so the remainders taken from it
// are not negative.
long long Elapsed(Motion::Clock::time_point start, Motion::Clock::time_point now) {
    return std::max<long long>(0, std::chrono::duration_cast<milliseconds>(now - start).count());
}

// Halves go away from zero: 22.5 gives 23, -22.5 gives -23.
int Round(double value) {
    return static_cast<int>(std::lround(value));
}

// A full cycle is two periods, and the second half is mirrored. For 150 to 180 in 60 s, at 75,000
// ms: the phase is past 60,000, so `along` is 120,000 - 75,000 = 45,000, three quarters of the
// way, and 150 + Round(22.5) gives 173.
int RampAt(const Ramp& ramp, long long elapsed) {
    const long long period = ramp.period.count();
    const long long phase = elapsed % (2 * period);
    const long long along = phase < period ? phase : 2 * period - phase;
    return ramp.from + Round(static_cast<double>(ramp.to - ramp.from) * static_cast<double>(along) /
                             static_cast<double>(period));
}

// The remainder is taken in whole milliseconds before the division, so the angle stays below one
// turn and loses no precision on a long run. With MID 100, AMPLITUDE 20 and PERIOD 60 s, 15 s is a
// quarter turn and gives 120.
int SineAt(const Sine& sine, long long elapsed) {
    const double turns =
        static_cast<double>(elapsed % sine.period.count()) / static_cast<double>(sine.period.count());
    return sine.mid + Round(sine.amplitude * std::sin(2 * std::numbers::pi * turns));
}

}  // namespace

// The first suffix that matches decides, and the rest must be a whole number: "5m" gives 300,000
// ms, while "60" has no unit and gives nothing.
std::optional<milliseconds> ParsePeriod(std::string_view text) {
    for (const Unit& unit : UNITS) {
        if (!text.ends_with(unit.suffix)) {
            continue;
        }
        const std::optional<int> number = ParseInt(text.substr(0, text.size() - unit.suffix.size()));
        // Zero is refused because RampAt and SineAt divide by the period. The product is a long
        // long, so even the largest int in minutes is compared without overflow.
        if (!number || *number <= 0 || *number * unit.ms > LONGEST_PERIOD.count()) {
            return std::nullopt;
        }
        return milliseconds(*number * unit.ms);
    }
    return std::nullopt;
}

std::optional<Result<MotionForm>> ParseMotion(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts[0] == SHAPES[0].name) {
        return MakeRamp(SHAPES[0], text, parts);
    }
    if (parts[0] == SHAPES[1].name) {
        return MakeSine(SHAPES[1], text, parts);
    }
    if (parts[0] == SHAPES[2].name) {
        return MakeWalk(SHAPES[2], text, parts);
    }
    // Names match exactly, so "Ramp:1:2:5s" ends here as well and counts as a plain value.
    return std::nullopt;
}

Range Span(const MotionForm& form) {
    if (const auto* ramp = std::get_if<Ramp>(&form)) {
        // A falling ramp has FROM above TO, hence the sorting.
        return {std::min(ramp->from, ramp->to), std::max(ramp->from, ramp->to)};
    }
    if (const auto* sine = std::get_if<Sine>(&form)) {
        // Worked out wide and held at the ends of int, so that a huge swing is refused by the field's
        // range instead of wrapping round into it.
        const auto held = [](long long value) {
            return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
        };
        // MID and AMPLITUDE of 2,000,000,000 each reach 4,000,000,000, which is held at
        // 2,147,483,647.
        return {held(static_cast<long long>(sine->mid) - sine->amplitude),
                held(static_cast<long long>(sine->mid) + sine->amplitude)};
    }
    const Walk& walk = std::get<Walk>(form);
    return {walk.min, walk.max};
}

std::string MotionHelp() {
    std::string text;
    for (const Shape& shape : SHAPES) {
        std::string line = "  " + std::string(shape.usage);
        // Pads the usage to 30 characters so that the explanations line up. A longer usage would
        // be cut here.
        line.resize(30, ' ');
        text += line + std::string(shape.help) + "\n";
    }
    return text + "  PERIOD is a whole number of ms, s or m (minutes), e.g. 500ms, 60s, 5m; up to 24 h\n";
}

Motion::Motion(const MotionForm& form, Clock::time_point start, std::uint32_t default_seed,
               std::uint32_t salt)
    : form_(form), start_(start) {
    // A ramp or a sine needs no setting up; the generator serves walks alone.
    if (const auto* walk = std::get_if<Walk>(&form_)) {
        // seed_seq and mt19937 are fixed by the standard, so a seed gives the same walk everywhere.
        std::seed_seq seeds{walk->seed.value_or(default_seed), salt};
        generator_.seed(seeds);
        // Rounds down to a whole number: 0 to 5 starts at 2, and -5 to 0 at -3. The difference is
        // taken as a long long because bounds far apart can exceed an int.
        walked_ = static_cast<int>(walk->min + (static_cast<long long>(walk->max) - walk->min) / 2);
    }
}

int Motion::ValueAt(Clock::time_point now) {
    const long long elapsed = Elapsed(start_, now);
    if (const auto* ramp = std::get_if<Ramp>(&form_)) {
        return RampAt(*ramp, elapsed);
    }
    if (const auto* sine = std::get_if<Sine>(&form_)) {
        return SineAt(*sine, elapsed);
    }
    // Steps fall due on whole seconds since the start: after 2,500 ms two have come due.
    return WalkTo(std::get<Walk>(form_), elapsed / WALK_EVERY.count());
}

// Bounces off MIN and MAX, so that it does not cling to them.
// A step wider than the bounds moves no further than across them.
int Motion::WalkTo(const Walk& walk, long long steps) {
    const long long step = std::min<long long>(walk.step, static_cast<long long>(walk.max) - walk.min);
    // The number of different moves, standing still included: a step of 3 draws 0 to 6, and taking
    // 3 off gives -3 to 3.
    const auto choices = static_cast<std::uint64_t>(2 * step + 1);
    // Catches up one draw per step, so the value depends on the steps due and not on how often it
    // was asked for. A time before the last one asked for takes no step and returns the value as
    // it stands.
    for (; steps_ < steps; ++steps_) {
        long long value = walked_ + static_cast<long long>(generator_() % choices) - step;
        // With MAX 10, a move from 9 to 12 comes back to 20 - 12 = 8. As the step is no wider than
        // the bounds, one reflection is enough to land inside them.
        value = value > walk.max ? 2LL * walk.max - value : value;
        value = value < walk.min ? 2LL * walk.min - value : value;
        walked_ = static_cast<int>(std::clamp<long long>(value, walk.min, walk.max));
    }
    return walked_;
}

}  // namespace zorfr::sim
