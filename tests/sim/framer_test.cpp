/*
 * Checks how Framer cuts a byte stream into commands and what it reports for bytes it drops. Bytes
 * go in one at a time with a time stamp, and each may yield one event, a Frame or a Discard, which
 * Describe turns into text for comparison. The time stamps are made up, so the gap tests run
 * without sleeping. A framer keeps unfinished bytes between calls, which is why several tests feed
 * the same one in pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sim/command_framer.h"

namespace zorfr::sim {
namespace {

using Clock = Framer::Clock;
using namespace std::chrono_literals;

// "F #01I" for a frame, "D garbled #01X" for a discard.
std::string Describe(const FramerEvent& event) {
    if (const Frame* frame = std::get_if<Frame>(&event)) {
        return "F " + frame->bytes;
    }
    const Discard& discard = std::get<Discard>(event);
    return "D " + std::string(discard.reason) + " " + discard.bytes;
}

// Gives all the bytes the same time, so no gap can pass within one call; a test makes a gap by
// calling again with a later time. Bytes still held at the end produce no event here.
std::vector<std::string> FeedAll(Framer& framer, std::string_view bytes, Clock::time_point at) {
    std::vector<std::string> events;
    for (const char byte : bytes) {
        if (const std::optional<FramerEvent> event = framer.Feed(byte, at)) {
            events.push_back(Describe(*event));
        }
    }
    return events;
}

struct FramingCase {
    std::string input;
    std::vector<std::string> events;
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, CutsCommandsOutOfTheStream) {
    Framer framer;
    EXPECT_EQ(FeedAll(framer, GetParam().input, Clock::time_point{}), GetParam().events);
}

// Junk is reported only when the next '#' arrives, while a garbled command is reported at its
// first wrong byte, with that byte included. So "#01XYZ#01I" gives "#01X" at the X, "YZ" at the
// second '#', and then the frame. A '#' inside a command reports the part before it as interrupted
// and starts the next command itself.
INSTANTIATE_TEST_SUITE_P(
    Streams, FramingTest,
    ::testing::Values(
        // Every shape completes on its last byte, with nothing after it.
        FramingCase{"#01I#02A#03PS#04PD#05PO#06PF",
                    {"F #01I", "F #02A", "F #03PS", "F #04PD", "F #05PO", "F #06PF"}},
        FramingCase{"#07TS#08TD#09TO#10TP", {"F #07TS", "F #08TD", "F #09TO", "F #10TP"}},
        FramingCase{"#11DA1#12DA4#13DS#99R99#42S42",
                    {"F #11DA1", "F #12DA4", "F #13DS", "F #99R99", "F #42S42"}},
        FramingCase{"#00I", {"F #00I"}},
        // Junk and garbled commands are dropped up to the next '#'.
        FramingCase{"xy#01I", {"D junk xy", "F #01I"}}, FramingCase{"#01X#01I", {"D garbled #01X", "F #01I"}},
        FramingCase{"#01XYZ#01I", {"D garbled #01X", "D junk YZ", "F #01I"}},
        FramingCase{"#0AI#01I", {"D garbled #0A", "D junk I", "F #01I"}},
        FramingCase{"#01i#01I", {"D garbled #01i", "F #01I"}},
        FramingCase{"#01PX#01PT", {"D garbled #01PX", "D garbled #01PT"}},
        FramingCase{"#01TF", {"D garbled #01TF"}},
        FramingCase{"#01DA5#01DA0", {"D garbled #01DA5", "D garbled #01DA0"}},
        FramingCase{"#01R0X", {"D garbled #01R0X"}},
        FramingCase{"#01P#01I", {"D interrupted #01P", "F #01I"}},
        FramingCase{"#01DA#01DS", {"D interrupted #01DA", "F #01DS"}},
        // Mismatched start digits still frame; the panel decides what to do with them.
        FramingCase{"#05R06", {"F #05R06"}}));

TEST(FramerTest, DecodesThePanelNumber) {
    Framer framer;
    std::optional<FramerEvent> event;
    for (const char c : std::string_view("#42TS")) {
        // Overwritten on each byte, so after the loop it holds what the last byte, S, produced.
        event = framer.Feed(c, Clock::time_point{});
    }
    ASSERT_TRUE(event && std::holds_alternative<Frame>(*event));
    EXPECT_EQ(std::get<Frame>(*event).panel, 42);
    EXPECT_EQ(std::get<Frame>(*event).shape->kind, CommandKind::SIGNED_VALUE);
}

TEST(FramerTest, DropsAPartialCommandAfterTheGap) {
    Framer framer;
    const Clock::time_point start{};
    EXPECT_TRUE(FeedAll(framer, "#01", start).empty());
    EXPECT_EQ(framer.Deadline(), start + Framer::GAP);
    // The limit is inclusive: one millisecond before the deadline nothing is dropped, and exactly
    // on it the command is.
    EXPECT_FALSE(framer.Expire(start + Framer::GAP - 1ms));
    const std::optional<FramerEvent> dropped = framer.Expire(start + Framer::GAP);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(Describe(*dropped), "D cut off #01");
    EXPECT_FALSE(framer.Deadline());
    // The rest of the old command is junk now, not its completion.
    EXPECT_TRUE(FeedAll(framer, "I", start + 300ms).empty());
    EXPECT_EQ(FeedAll(framer, "#01I", start + 300ms), (std::vector<std::string>{"D junk I", "F #01I"}));
}

TEST(FramerTest, KeepsACommandWhoseBytesComeWithinTheGap) {
    Framer framer;
    const Clock::time_point start{};
    FeedAll(framer, "#0", start);
    FeedAll(framer, "1D", start + 150ms);
    // The command takes 300 ms in all, longer than the 250 ms pause that cuts one off in the next
    // test, but no pause exceeds 150 ms. The gap therefore has to count from the latest byte, not
    // from the '#'.
    EXPECT_EQ(FeedAll(framer, "S", start + 300ms), std::vector<std::string>{"F #01DS"});
}

TEST(FramerTest, NoticesTheGapEvenWithoutExpire) {
    Framer framer;
    const Clock::time_point start{};
    FeedAll(framer, "#01", start);
    EXPECT_EQ(FeedAll(framer, "I", start + 250ms), std::vector<std::string>{"D cut off #01"});
}

TEST(FramerTest, BoundsJunkWithoutAHash) {
    Framer framer;
    const std::vector<std::string> events = FeedAll(framer, std::string(200, 'x'), Clock::time_point{});
    // Junk is reported in pieces of 64 bytes: 200 bytes give 3 * 64 = 192 in three events, and the
    // last 8 are still held.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "D junk " + std::string(64, 'x'));
}

}  // namespace
}  // namespace zorfr::sim
