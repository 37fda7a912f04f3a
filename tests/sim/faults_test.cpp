/*
 * Checks how the simulator spoils a panel's replies on purpose. MakeFault turns kind, count and
 * argument texts into a Fault or an error, a FaultQueue or RandomFaults decides which fault a
 * command gets, and Distort applies that fault to the reply bytes and their timing. The queue and
 * the random source are both told whether the command is a start or stop, since a refuse applies
 * to nothing else. The random draws are seeded, so the counts checked here repeat from run to run.
 */
#include "tools/sim/faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/sim/misread.h"

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;

// Twelve bytes with the line end; the cut lengths and byte counts expected further down are worked
// out from that.
const std::string STATUS = "090RRRN034\r\n";

TEST(MakeFaultTest, FillsInDefaults) {
    // Kind, count and argument as typed, then the fault expected. An argument of -1 means none was
    // given, for kinds whose default depends on the reply or the line: short cuts to half the
    // reply, and wrong-settings sends at half the line's speed.
    const std::tuple<const char*, const char*, const char*, FaultKind, int, int> cases[] = {
        {"silent", "", "", FaultKind::SILENT, 1, 0},
        {"short", "", "", FaultKind::SHORT, 1, -1},
        {"short", "2", "3", FaultKind::SHORT, 2, 3},
        {"pieces", "", "", FaultKind::PIECES, 1, 30},
        {"late", "", "", FaultKind::LATE, 1, 1500},
        {"late", "always", "0", FaultKind::LATE, ALWAYS, 0},
        {"garbage", "", "", FaultKind::GARBAGE, 1, 7},
        {"refuse", "3", "", FaultKind::REFUSE, 3, 0},
        {"echo", "always", "", FaultKind::ECHO, ALWAYS, 0},
        {"babble", "", "", FaultKind::BABBLE, 1, 50},
        {"babble", "2", "400", FaultKind::BABBLE, 2, 400},
        {"slow", "", "", FaultKind::SLOW, 1, 250},
        {"wrong-settings", "", "", FaultKind::WRONG_SETTINGS, 1, -1},
        {"wrong-settings", "1", "2400", FaultKind::WRONG_SETTINGS, 1, 2400},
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
    // The bounds depend on the kind: babble needs a rate of at least 1, garbage may be 0 bytes,
    // and both stop at 100000. Kinds without an argument refuse one even when it is a valid
    // number.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"sluggish", "", "", "unknown fault 'sluggish'"},
        {"late", "0", "", "bad fault count '0' (a number from 1, or always)"},
        {"late", "never", "", "bad fault count 'never' (a number from 1, or always)"},
        {"late", "1", "soon", "bad fault argument 'soon' (0 or more)"},
        {"refuse", "1", "5", "fault refuse takes no argument"},
        {"echo", "1", "5", "fault echo takes no argument"},
        {"babble", "1", "0", "bad fault argument '0' (1-100000)"},
        {"garbage", "1", "100001", "bad fault argument '100001' (0-100000)"},
        {"wrong-settings", "1", "10", "bad fault argument '10' (50-4000000)"},
        {"slow", "1", "-5", "bad fault argument '-5' (0 or more)"},
    };
    for (const auto& [kind, count, arg, error] : cases) {
        EXPECT_EQ(MakeFault(kind, count, arg).error(), error) << kind;
    }
}

TEST(MakeFaultTest, JoinsKindsWithTheirArguments) {
    // Arguments pair with kinds by position, 1500 to late and 9 to garbage, while the one count
    // covers the joined fault as a whole.
    const Result<Fault> both = MakeFault("late+garbage", "2", "1500+9");
    ASSERT_TRUE(both) << both.error();
    EXPECT_EQ(DescribeFault(*both), "late 1500+garbage 9");
    EXPECT_EQ(both->count, 2);
    EXPECT_TRUE(Has(*both, FaultKind::GARBAGE));
    EXPECT_FALSE(Has(*both, FaultKind::SHORT));
    // An argument left empty or left off takes the kind's default.
    EXPECT_EQ(DescribeFault(*MakeFault("late+garbage+echo", "", "+3")), "late 1500+garbage 3+echo");
    // The single argument goes to short. Wrong-settings keeps its default, which is shown without
    // a number because the speed is not known until there is a line.
    EXPECT_EQ(DescribeFault(*MakeFault("short+wrong-settings", "always", "4")), "short 4+wrong-settings");
    EXPECT_EQ(KindsOf(*MakeFault("silent+echo", "", "")), "silent+echo");
}

TEST(MakeFaultTest, RefusesKindsThatCannotShareACommand) {
    // The two kinds are named in the order typed, while the reason belongs to the pair. In the
    // last case the text after the plus sign is empty and is looked up like any other name.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"silent+late", "", "faults silent and late cannot apply to the same command: silent sends no reply"},
        {"garbage+silent", "",
         "faults garbage and silent cannot apply to the same command: silent sends no reply"},
        {"late+slow", "",
         "faults late and slow cannot apply to the same command: late and slow both hold the reply back "
         "(give one "
         "of them the sum)"},
        {"echo+babble", "",
         "faults echo and babble cannot apply to the same command: babble is noise beside the replies, for a "
         "time "
         "of its own"},
        {"late+late", "", "fault late given twice"},
        {"late+soon", "", "unknown fault 'soon'"},
        {"late+echo", "100+5", "fault echo takes no argument"},
        {"late+garbage", "1+2+3", "bad fault argument '1+2+3' (at most one for each kind, joined by +)"},
        {"late+garbage", "1+x", "bad fault argument 'x' (0-100000)"},
        {"late+", "", "unknown fault ''"},
    };
    for (const auto& [kind, arg, error] : cases) {
        const Result<Fault> fault = MakeFault(kind, "", arg);
        ASSERT_FALSE(fault) << kind;
        EXPECT_EQ(fault.error(), error) << kind;
    }
}

// The table of kinds that may share a command reads the same both ways, and every pair it refuses says why.
TEST(MakeFaultTest, JoinTableIsSymmetricAndExplained) {
    for (const FaultKindInfo& a : FAULT_KINDS) {
        // No kind lists itself as a partner, in keeping with the refusal of late+late above.
        EXPECT_EQ(a.joins & KindBit(a.kind), 0u) << a.name;
        for (const FaultKindInfo& b : FAULT_KINDS) {
            const bool ab = (a.joins & KindBit(b.kind)) != 0;
            EXPECT_EQ(ab, (b.joins & KindBit(a.kind)) != 0) << a.name << "+" << b.name;
            if (a.kind == b.kind) {
                continue;
            }
            const Result<Fault> joined = MakeFault(std::string(a.name) + "+" + std::string(b.name), "", "");
            // The inner loop also meets each pair the other way round, so MakeFault has to agree
            // with the table in both orders.
            EXPECT_EQ(bool(joined), ab) << a.name << "+" << b.name;
            if (!joined) {
                // The reason follows a colon and a space; a message that ends there would belong
                // to a refused pair with no reason in the table.
                EXPECT_FALSE(joined.error().ends_with(": ")) << joined.error();
            }
        }
    }
}

// One fault and the reply it should leave. The defaults stand for an unchanged delivery, with no
// delay, no gaps and no echo, so a case spells out just what its fault alters.
struct DistortCase {
    std::string name;
    Fault fault;
    std::optional<std::string> bytes;  // nothing: no reply at all
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds piece_gap{0};
    std::string echo = "";
};

class DistortTest : public ::testing::TestWithParam<DistortCase> {};

TEST_P(DistortTest, ChangesTheReplyAsNamed) {
    const DistortCase& c = GetParam();
    const std::optional<Outgoing> out = Distort(c.fault, STATUS, {"#05I", LineSettings{}}).reply;
    // Stops here on a mismatch, so inside the branch below the expected bytes are known to exist.
    ASSERT_EQ(out.has_value(), c.bytes.has_value());
    if (out) {
        EXPECT_EQ(out->bytes, *c.bytes);
        EXPECT_EQ(out->delay, c.delay);
        EXPECT_EQ(out->piece_gap, c.piece_gap);
        EXPECT_EQ(out->echo, c.echo);
    }
}

// Half of the 12 bytes is 6, which leaves "090RRR". A length of 50 is cut to 11, so a short reply
// lacks at least its last byte. The junk repeats a run of 7 characters, which makes 9 of them the
// whole run and its first two again.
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
                      DistortCase{"RefuseKeepsItsReply", {FaultKind::REFUSE, 1, 0}, STATUS},
                      DistortCase{"EchoComesFirst", {FaultKind::ECHO, 1, 0}, STATUS, 0ms, 0ms, "#05I"},
                      DistortCase{"SlowThinks", {FaultKind::SLOW, 1, 300}, STATUS, 300ms},
                      DistortCase{"BabbleLeavesTheReply", {FaultKind::BABBLE, 1, 50}, STATUS}),
    [](const auto& test) { return test.param.name; });

// Joined kinds change the reply in one order whatever the order given: the panel's bytes first (cut, then
// misread), then the junk before them at the line's own settings, then how it goes out.
TEST(DistortTest, JoinedKindsApplyInTheirOrder) {
    const LineSettings line{9600, 8, 'E', 1};
    const FaultContext context{"#05I", line};
    const Distorted late_junk = Distort(*MakeFault("garbage+late+pieces", "", "3+800+20"), STATUS, context);
    ASSERT_TRUE(late_junk.reply);
    EXPECT_EQ(late_junk.reply->bytes, "?~%" + STATUS);
    EXPECT_EQ(late_junk.reply->delay, 800ms);
    EXPECT_EQ(late_junk.reply->piece_gap, 20ms);
    // The arguments mean 2 junk bytes, a speed of 4800 and a cut to 4 bytes. The detail says 4
    // bytes and not 12 or 6, which shows that the cut came before the misreading and the junk
    // after it.
    const Distorted misread =
        Distort(*MakeFault("garbage+wrong-settings+short", "", "2+4800+4"), STATUS, context);
    ASSERT_TRUE(misread.reply);
    EXPECT_EQ(misread.reply->bytes, "?~" + MisreadBytes(STATUS.substr(0, 4), {4800, 8, 'E', 1}, line).bytes);
    EXPECT_EQ(misread.detail.rfind("sent at 4800: 4 bytes read as ", 0), 0u) << misread.detail;
    // Silent alone yields no reply at all. With an echo there is something to send, so a reply
    // exists whose own bytes are empty.
    const Distorted echo_only = Distort(*MakeFault("silent+echo", "", ""), STATUS, context);
    ASSERT_TRUE(echo_only.reply) << "the converter echoes what the panel did not hear";
    EXPECT_EQ(echo_only.reply->echo, "#05I");
    EXPECT_EQ(echo_only.reply->bytes, "");
}

// Takes one fault for each command in turn, where true marks a start or stop, and writes "-" where
// none applies. Only the name of the fault's main kind is kept, so tests of joined faults call
// Take themselves and describe the result.
std::vector<std::string> TakeAll(FaultQueue& queue, const std::vector<bool>& start_stop) {
    std::vector<std::string> taken;
    for (const bool s : start_stop) {
        const std::optional<Fault> fault = queue.Take(s);
        taken.push_back(fault ? std::string(FaultName(fault->kind)) : "-");
    }
    return taken;
}

// What a receiver at 9600 8E1 makes of a panel sending at 4800 is worked out bit by bit in misread_test;
// here only that the fault uses it, and says so in the trace.
TEST(DistortTest, WrongSettingsSendsAtAnotherSpeed) {
    const LineSettings line{9600, 8, 'E', 1};
    // The argument -1 asks for half the line's speed, here 9600 / 2 = 4800, with data bits, parity
    // and stop bits left as they are.
    const Distorted half = Distort({FaultKind::WRONG_SETTINGS, 1, -1}, STATUS, {"#05I", line});
    ASSERT_TRUE(half.reply);
    EXPECT_EQ(half.reply->bytes, MisreadBytes(STATUS, {4800, 8, 'E', 1}, line).bytes);
    EXPECT_NE(half.reply->bytes, STATUS);
    // A search from the end that may match only at position 0 is a test of how the text begins.
    EXPECT_EQ(half.detail.rfind("sent at 4800: 12 bytes read as ", 0), 0u) << half.detail;
    const Distorted given = Distort({FaultKind::WRONG_SETTINGS, 1, 19200}, STATUS, {"#05I", line});
    EXPECT_EQ(given.reply->bytes, MisreadBytes(STATUS, {19200, 8, 'E', 1}, line).bytes);
    EXPECT_EQ(WrongBaud({FaultKind::WRONG_SETTINGS, 1, -1}, {300, 8, 'N', 1}), 150);
    // Half of 75 would be 37, below the 50 that MakeFault accepts as its lowest speed, so the
    // result is held at 50.
    EXPECT_EQ(WrongBaud({FaultKind::WRONG_SETTINGS, 1, -1}, {75, 8, 'N', 1}), 50);
}

TEST(FaultQueueTest, AppliesInOrderForTheirCounts) {
    FaultQueue queue;
    // Two silents use up the first entry, the third command gets the late, and the fourth finds
    // the queue empty.
    queue.Add({FaultKind::SILENT, 2, 0});
    queue.Add({FaultKind::LATE, 1, 100});
    EXPECT_EQ(TakeAll(queue, {false, false, false, false}),
              (std::vector<std::string>{"silent", "silent", "late", "-"}));
    EXPECT_EQ(queue.size(), 0u);
}

// A fault queued behind one for always would never apply: it is refused, saying how to get both.
TEST(FaultQueueTest, AlwaysHoldsUntilCleared) {
    FaultQueue queue;
    // Add returns nothing when it accepts a fault and the reason when it does not, so false here
    // means success.
    EXPECT_FALSE(queue.Add({FaultKind::SHORT, ALWAYS, -1}));
    EXPECT_EQ(
        queue.Add({FaultKind::LATE, 1, 100}),
        "short for always comes first: late after it would never apply (clear the panel first, or give both "
        "as one fault, short+late)");
    // The refused fault was not stored; only the short remains.
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(TakeAll(queue, {false, true, false}), (std::vector<std::string>{"short", "short", "short"}));
    queue.Clear();
    EXPECT_EQ(TakeAll(queue, {false}), std::vector<std::string>{"-"});
    EXPECT_FALSE(queue.Add({FaultKind::SILENT, ALWAYS, 0}));
    // Silent and late cannot share a command, so this message leaves out the offer to join them
    // that the one above makes.
    EXPECT_EQ(
        queue.Add(*MakeFault("late+garbage", "", "")),
        "silent for always comes first: late+garbage after it would never apply (clear the panel first)");
}

// Joined with a refuse, the other kinds wait for the start or stop with it.
TEST(FaultQueueTest, AJoinedRefuseWaitsWithItsKinds) {
    FaultQueue queue;
    EXPECT_FALSE(queue.Add(*MakeFault("refuse+late", "", "+900")));
    EXPECT_EQ(TakeAll(queue, {false, false}), (std::vector<std::string>{"-", "-"}));
    // The two reads above left the joined fault whole: the start still gets both kinds and the 900
    // ms.
    const std::optional<Fault> taken = queue.Take(true);
    ASSERT_TRUE(taken);
    EXPECT_EQ(DescribeFault(*taken), "refuse+late 900");
}

// Reads between queueing a refuse and the start it is meant for must not use it up.
TEST(FaultQueueTest, RefuseWaitsForAStartOrStop) {
    FaultQueue queue;
    queue.Add({FaultKind::REFUSE, 1, 0});
    queue.Add({FaultKind::SILENT, 1, 0});
    // The silent behind the refuse does not overtake it. Ordinary commands go without a fault
    // until the start has taken the refuse, and the next command gets the silent.
    EXPECT_EQ(TakeAll(queue, {false, false, true, false, false}),
              (std::vector<std::string>{"-", "-", "refuse", "silent", "-"}));
}

// A babble goes on after its commands until the next one comes, which then gets the fault behind it.
TEST(FaultQueueTest, BabbleLastsUntilTheCommandAfterItsCount) {
    FaultQueue queue;
    queue.Add({FaultKind::BABBLE, 2, 100});
    queue.Add({FaultKind::SILENT, 1, 0});
    ASSERT_NE(queue.Current(), nullptr);
    EXPECT_EQ(TakeAll(queue, {false, false}), (std::vector<std::string>{"babble", "babble"}));
    // Both counts are spent, yet the babble is still current. The third Take is what ends it, and
    // that same call hands out the silent.
    ASSERT_NE(queue.Current(), nullptr);
    EXPECT_EQ(queue.Current()->kind, FaultKind::BABBLE) << "still babbling between the commands";
    EXPECT_EQ(TakeAll(queue, {false, false}), (std::vector<std::string>{"silent", "-"}));
    EXPECT_EQ(queue.Current(), nullptr);
}

// Draws for `count` commands of one sort from a new generator, so equal arguments give equal
// lists. Unlike TakeAll it keeps the arguments, which the lateness tests read back.
std::vector<std::string> Draws(double rate, std::uint32_t seed, int count, bool start_stop,
                               LateRange late = {}) {
    RandomFaults random(rate, seed, late);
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
    // About 2000 * 0.25 = 500 faults are expected, with a standard deviation near 19, so the
    // bounds of 150 either way leave ample room for another generator or seed.
    const std::vector<std::string> some = Draws(0.25, 1, 2000, false);
    const auto faulty = 2000 - std::count(some.begin(), some.end(), "-");
    EXPECT_GT(faulty, 350);
    EXPECT_LT(faulty, 650);
}

// A babble is not a fault of one command, so it is never drawn; a refuse only shows on a start or stop.
TEST(RandomFaultsTest, DrawEveryKindButBabbleAndRefuseOnlyForStartStop) {
    std::map<std::string, int> reads;
    for (const std::string& draw : Draws(1.0, 3, 900, false)) {
        // Cuts at the first space to drop the argument. A kind without one has no space, and then
        // the whole text is taken.
        ++reads[draw.substr(0, draw.find(' '))];
    }
    EXPECT_EQ(reads.count("refuse"), 0u);
    EXPECT_EQ(reads.count("babble"), 0u);
    // Ten kinds exist. Reads can draw all but babble and refuse, which leaves eight, and a start
    // or stop adds refuse for nine. A new kind of fault changes both numbers.
    EXPECT_EQ(reads.size(), 8u);
    std::map<std::string, int> starts;
    for (const std::string& draw : Draws(1.0, 3, 900, true)) {
        ++starts[draw.substr(0, draw.find(' '))];
    }
    EXPECT_EQ(starts.count("babble"), 0u);
    EXPECT_EQ(starts.size(), 9u);
}

// With a reply timeout of 200 ms a driver gives up after 800 ms: the range reaches both sides of that.
TEST(RandomFaultsTest, DrawLatenessFromItsRange) {
    int within = 0;
    int past = 0;
    for (const std::string& draw : Draws(1.0, 5, 2000, false, {100, 3000})) {
        if (!draw.starts_with("late ")) {
            continue;
        }
        // Skips the five characters of "late " to reach the milliseconds.
        const int ms = std::stoi(draw.substr(5));
        EXPECT_GE(ms, 100);
        EXPECT_LE(ms, 3000);
        (ms < 800 ? within : past) += 1;
    }
    std::printf("late draws: %d within 800 ms, %d past it\n", within, past);
    // If the eight kinds are equally likely, some 250 of the 2000 draws are late. Spread evenly
    // over 100 to 3000 ms, about a quarter of them, near 60, fall below 800, so both limits are
    // loose.
    EXPECT_GT(within, 20);
    EXPECT_GT(past, 60);
}

// A range of one value draws nothing more from the generator: every other draw of the seed stays as it was.
TEST(RandomFaultsTest, AOneValueRangeKeepsTheSeedsRun) {
    std::vector<std::string> fixed = Draws(0.5, 9, 400, false);
    for (std::string& draw : fixed) {
        // The default range is the single value 1500, so replacing that number must turn the
        // default run into the 700 one. Had the range cost an extra draw, the kinds after the
        // first late would differ.
        draw = draw == "late 1500" ? "late 700" : draw;
    }
    EXPECT_EQ(Draws(0.5, 9, 400, false, {700, 700}), fixed);
}

TEST(LateRangeTest, ParsesOneValueOrARange) {
    EXPECT_EQ(ParseLateRange("1500")->low, 1500);
    EXPECT_EQ(ParseLateRange("1500")->high, 1500);
    EXPECT_EQ(ParseLateRange("0-3000")->low, 0);
    EXPECT_EQ(ParseLateRange("0-3000")->high, 3000);
    // Both ends are needed around the dash and the low one must come first, so "5-", "-5" and
    // "3000-200" are all refused with the same message.
    for (const char* bad : {"", "-5", "3000-200", "1-2-3", "soon", "5-"}) {
        EXPECT_EQ(ParseLateRange(bad).error(),
                  "bad late range '" + std::string(bad) + "' (MS or MIN-MAX, in ms)");
    }
}

}  // namespace
}  // namespace zorfr::sim
