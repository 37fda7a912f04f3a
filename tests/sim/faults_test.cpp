#include "tools/sim/faults.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;

const std::string STATUS = "090RRRN034\r\n";

TEST(MakeFaultTest, FillsInDefaults) {
    const std::tuple<const char*, const char*, const char*, FaultKind, int, int> cases[] = {
        {"silent", "", "", FaultKind::SILENT, 1, 0},   {"short", "", "", FaultKind::SHORT, 1, -1},
        {"short", "2", "3", FaultKind::SHORT, 2, 3},   {"pieces", "", "", FaultKind::PIECES, 1, 30},
        {"late", "", "", FaultKind::LATE, 1, 1500},    {"late", "always", "0", FaultKind::LATE, ALWAYS, 0},
        {"garbage", "", "", FaultKind::GARBAGE, 1, 7}, {"refuse", "3", "", FaultKind::REFUSE, 3, 0},
    };
    for (const auto& [kind, count, arg, want_kind, want_count, want_arg] : cases) {
        const Result<Fault> fault = MakeFault(kind, count, arg);
        ASSERT_TRUE(fault) << kind << ": " << fault.error();
        EXPECT_EQ(fault->kind, want_kind) << kind;
        EXPECT_EQ(fault->count, want_count) << kind;
        EXPECT_EQ(fault->arg, want_arg) << kind;
    }
}

TEST(MakeFaultTest, RefusesNonsense) {
    EXPECT_FALSE(MakeFault("slow", "", ""));
    EXPECT_FALSE(MakeFault("late", "0", ""));
    EXPECT_FALSE(MakeFault("late", "never", ""));
    EXPECT_FALSE(MakeFault("late", "1", "soon"));
    EXPECT_FALSE(MakeFault("refuse", "1", "5"));
}

struct DistortCase {
    std::string name;
    Fault fault;
    std::optional<std::string> bytes;  // nothing: no reply at all
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds piece_gap{0};
};

class DistortTest : public ::testing::TestWithParam<DistortCase> {};

TEST_P(DistortTest, ChangesTheReplyAsNamed) {
    const DistortCase& c = GetParam();
    const std::optional<Outgoing> out = Distort(c.fault, STATUS);
    ASSERT_EQ(out.has_value(), c.bytes.has_value());
    if (out) {
        EXPECT_EQ(out->bytes, *c.bytes);
        EXPECT_EQ(out->delay, c.delay);
        EXPECT_EQ(out->piece_gap, c.piece_gap);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DistortTest,
    ::testing::Values(DistortCase{"Silent", {FaultKind::SILENT, 1, 0}, std::nullopt},
                      DistortCase{"ShortHalf", {FaultKind::SHORT, 1, -1}, "090RRR"},
                      DistortCase{"ShortSome", {FaultKind::SHORT, 1, 3}, "090"},
                      DistortCase{"ShortNeverAll", {FaultKind::SHORT, 1, 50}, "090RRRN034\r"},
                      DistortCase{"ShortNothing", {FaultKind::SHORT, 1, 0}, ""},
                      DistortCase{"Pieces", {FaultKind::PIECES, 1, 30}, STATUS, 0ms, 30ms},
                      DistortCase{"Late", {FaultKind::LATE, 1, 800}, STATUS, 800ms},
                      DistortCase{"Garbage", {FaultKind::GARBAGE, 1, 3}, "?~%" + STATUS},
                      DistortCase{"GarbageLong", {FaultKind::GARBAGE, 1, 9}, "?~%&@!$?~" + STATUS},
                      DistortCase{"RefuseKeepsItsReply", {FaultKind::REFUSE, 1, 0}, STATUS}),
    [](const auto& test) { return test.param.name; });

std::vector<std::string> TakeAll(FaultQueue& queue, const std::vector<bool>& start_stop) {
    std::vector<std::string> taken;
    for (const bool s : start_stop) {
        const std::optional<Fault> fault = queue.Take(s);
        taken.push_back(fault ? std::string(FaultName(fault->kind)) : "-");
    }
    return taken;
}

TEST(FaultQueueTest, AppliesInOrderForTheirCounts) {
    FaultQueue queue;
    queue.Add({FaultKind::SILENT, 2, 0});
    queue.Add({FaultKind::LATE, 1, 100});
    EXPECT_EQ(TakeAll(queue, {false, false, false, false}),
              (std::vector<std::string>{"silent", "silent", "late", "-"}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(FaultQueueTest, AlwaysHoldsUntilCleared) {
    FaultQueue queue;
    queue.Add({FaultKind::SHORT, ALWAYS, -1});
    queue.Add({FaultKind::LATE, 1, 100});
    EXPECT_EQ(TakeAll(queue, {false, true, false}), (std::vector<std::string>{"short", "short", "short"}));
    queue.Clear();
    EXPECT_EQ(TakeAll(queue, {false}), std::vector<std::string>{"-"});
}

// Reads between queueing a refuse and the start it is meant for must not use it up.
TEST(FaultQueueTest, RefuseWaitsForAStartOrStop) {
    FaultQueue queue;
    queue.Add({FaultKind::REFUSE, 1, 0});
    queue.Add({FaultKind::SILENT, 1, 0});
    EXPECT_EQ(TakeAll(queue, {false, false, true, false, false}),
              (std::vector<std::string>{"-", "-", "refuse", "silent", "-"}));
}

std::vector<std::string> Draws(double rate, std::uint32_t seed, int count, bool start_stop) {
    RandomFaults random(rate, seed);
    std::vector<std::string> draws;
    for (int i = 0; i < count; ++i) {
        const std::optional<Fault> fault = random.Draw(start_stop);
        draws.push_back(fault ? DescribeFault(*fault) : "-");
    }
    return draws;
}

TEST(RandomFaultsTest, RepeatWithTheSeed) {
    EXPECT_EQ(Draws(0.3, 7, 200, false), Draws(0.3, 7, 200, false));
    EXPECT_NE(Draws(0.3, 7, 200, false), Draws(0.3, 8, 200, false));
}

TEST(RandomFaultsTest, FollowTheRate) {
    const std::vector<std::string> none = Draws(0.0, 1, 500, true);
    EXPECT_EQ(std::count(none.begin(), none.end(), "-"), 500);
    const std::vector<std::string> all = Draws(1.0, 1, 500, true);
    EXPECT_EQ(std::count(all.begin(), all.end(), "-"), 0);
    const std::vector<std::string> some = Draws(0.25, 1, 2000, false);
    const auto faulty = 2000 - std::count(some.begin(), some.end(), "-");
    EXPECT_GT(faulty, 350);
    EXPECT_LT(faulty, 650);
}

TEST(RandomFaultsTest, DrawEveryKindButRefuseOnlyForStartStop) {
    std::map<std::string, int> reads;
    for (const std::string& draw : Draws(1.0, 3, 600, false)) {
        ++reads[draw.substr(0, draw.find(' '))];
    }
    EXPECT_EQ(reads.count("refuse"), 0u);
    EXPECT_EQ(reads.size(), 5u);
    std::map<std::string, int> starts;
    for (const std::string& draw : Draws(1.0, 3, 600, true)) {
        ++starts[draw.substr(0, draw.find(' '))];
    }
    EXPECT_EQ(starts.size(), 6u);
}

}  // namespace
}  // namespace zorfr::sim
