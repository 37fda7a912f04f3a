/*
 * Checks the parsing of periods and motions, then the values that a motion gives over time. Form
 * turns a motion's text into a MotionForm, and Values builds one Motion from it and asks for its
 * value at offsets from the fixed start T0. No test sleeps or reads a clock, since the time is
 * passed in, so the expected numbers are exact.
 */
#include "tools/sim/motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;
using Clock = Motion::Clock;

// An hour past the clock's epoch, so the ramp test's time of five seconds before the start still
// lies after the epoch.
const Clock::time_point T0 = Clock::time_point{} + 1h;

// ParseMotion answers on two levels: an empty optional means the text is no motion, an error
// inside it means a malformed one. Either fails the test here, and the flat ramp returned instead
// keeps the caller from dereferencing nothing.
MotionForm Form(std::string_view text) {
    const std::optional<Result<MotionForm>> form = ParseMotion(text);
    EXPECT_TRUE(form && *form) << text << ": " << (form ? form->error() : "not a motion");
    return form && *form ? **form : MotionForm{Ramp{0, 0, 1s}};
}

// One Motion answers all the times in the order listed, which may also run backwards, as the ramp
// test's last entry does.
std::vector<int> Values(std::string_view text, const std::vector<std::chrono::milliseconds>& times,
                        std::uint32_t seed = 1, std::uint32_t salt = 0) {
    Motion motion(Form(text), T0, seed, salt);
    std::vector<int> values;
    for (const auto t : times) {
        values.push_back(motion.ValueAt(T0 + t));
    }
    return values;
}

TEST(ParsePeriodTest, TakesWholeNumbersWithAUnit) {
    EXPECT_EQ(ParsePeriod("500ms"), 500ms);
    EXPECT_EQ(ParsePeriod("60s"), 60s);
    EXPECT_EQ(ParsePeriod("5m"), 5min);
    EXPECT_EQ(ParsePeriod("1440m"), 24h);
    // 1440m is exactly 24 hours and the longest period taken here, so 1441m is the first one past
    // the limit.
    for (const char* bad : {"60", "0s", "-5s", "1.5s", "1441m", "s", "5h", "5 s", ""}) {
        EXPECT_FALSE(ParsePeriod(bad)) << bad;
    }
}

TEST(ParseMotionTest, PlainValuesAreNoMotion) {
    for (const char* value : {"170", "-12", "R", "*-*---", "ramps", ""}) {
        EXPECT_FALSE(ParseMotion(value)) << value;
    }
}

TEST(ParseMotionTest, NamesWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"ramp", "bad ramp 'ramp': two whole numbers and a period"},
        {"ramp:150:180", "bad ramp 'ramp:150:180': two whole numbers"},
        {"ramp:150:180:60", "(want ramp:FROM:TO:PERIOD)"},
        {"ramp:1.5:180:60s", "bad ramp"},
        {"sine:100:-5:10s", "the amplitude is negative"},
        {"sine:100:5:10s:1", "(want sine:MID:AMPLITUDE:PERIOD)"},
        {"walk:10:5:1", "MIN is above MAX"},
        {"walk:5:10:0", "STEP must be 1 or more"},
        {"walk:5:10:1:-1", "SEED is negative"},
        {"walk:5:10", "three or four whole numbers"},
    };
    for (const auto& [text, error] : cases) {
        const std::optional<Result<MotionForm>> form = ParseMotion(text);
        ASSERT_TRUE(form) << text;
        ASSERT_FALSE(*form) << text;
        EXPECT_NE(form->error().find(error), std::string::npos) << form->error();
    }
}

TEST(MotionTest, RampGoesThereAndBack) {
    // The period covers one way only, so this ramp repeats after 120s: at 20s it has done a third
    // of its 30 steps (160), at 90s it is halfway back (165). A time before the start holds the
    // first value.
    EXPECT_EQ(Values("ramp:150:180:60s", {0s, 20s, 30s, 60s, 90s, 120s, 150s, -5s}),
              (std::vector<int>{150, 160, 165, 180, 165, 150, 165, 150}));
    EXPECT_EQ(Values("ramp:10:-10:1s", {0ms, 250ms, 1s, 1500ms}), (std::vector<int>{10, 5, -10, 0}));
    EXPECT_EQ(Span(Form("ramp:10:-10:1s")).min, -10);
}

TEST(MotionTest, SineSwingsAboutItsMiddle) {
    EXPECT_EQ(Values("sine:100:20:40s", {0s, 10s, 20s, 30s, 40s}),
              (std::vector<int>{100, 120, 100, 80, 100}));
    const Range span = Span(Form("sine:100:20:40s"));
    EXPECT_EQ(span.min, 80);
    EXPECT_EQ(span.max, 120);
    // A swing past the ends of int must not wrap round into a field's range and be taken.
    const Range huge = Span(Form("sine:-2147483000:2147483000:1s"));
    // The low end would be -4294966000, which does not fit in an int, so it is held at the
    // smallest int.
    EXPECT_EQ(huge.min, std::numeric_limits<int>::min());
    EXPECT_EQ(huge.max, 0);
}

TEST(MotionTest, WalkStepsOnceASecondWithinItsBounds) {
    std::vector<std::chrono::milliseconds> times;
    for (int s = 0; s < 600; ++s) {
        times.push_back(std::chrono::seconds(s));
    }
    const std::vector<int> walk = Values("walk:100:110:3", times);
    EXPECT_EQ(walk[0], 105) << "starts halfway";
    for (std::size_t i = 1; i < walk.size(); ++i) {
        EXPECT_LE(std::abs(walk[i] - walk[i - 1]), 3) << i;
    }
    EXPECT_EQ(*std::min_element(walk.begin(), walk.end()), 100) << "reaches its bounds, never passes them";
    EXPECT_EQ(*std::max_element(walk.begin(), walk.end()), 110);
    EXPECT_EQ(Values("walk:100:110:3", {999ms}), (std::vector<int>{105})) << "no step before a second";
    // Added to any value above 0, this step overflows an int, so a sum taken in int would go wrong
    // before it could be held to the bounds.
    for (const int value : Values("walk:0:999:2147483647", times)) {
        ASSERT_TRUE(value >= 0 && value <= 999) << "a step wider than the bounds stays inside them";
    }
}

// The value at a time does not depend on how often it was asked for on the way there.
TEST(MotionTest, WalkRepeatsWithItsSeed) {
    const std::vector<int> often = Values("walk:0:999:20", {1s, 2s, 3s, 100s, 200s});
    EXPECT_EQ(Values("walk:0:999:20", {100s, 200s}), (std::vector<int>{often[3], often[4]}));
    EXPECT_EQ(Values("walk:0:999:20:7", {200s}, 1), Values("walk:0:999:20:7", {200s}, 99))
        << "an explicit seed outranks the default";
    EXPECT_NE(Values("walk:0:999:20", {200s}, 1), Values("walk:0:999:20", {200s}, 2));
    EXPECT_NE(Values("walk:0:999:20", {200s}, 1, 1), Values("walk:0:999:20", {200s}, 1, 2))
        << "fields with one seed walk apart";
}

}  // namespace
}  // namespace zorfr::sim
