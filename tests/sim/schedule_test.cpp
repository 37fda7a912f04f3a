/*
 * Checks how ScheduleReply cuts a reply into chunks and gives each one a send time. The inputs are
 * the reply, with its optional lateness and gap between pieces, and a LineTiming with the pacing,
 * baud rate, bits per character and response delay. Nothing here waits or opens a line: times are
 * plain durations from a common start, so they can be compared exactly.
 */
#include "tools/sim/schedule.h"

#include <gtest/gtest.h>

#include <string>

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;

// Puts the chunks back together in order, to show that cutting loses, repeats or swaps no byte.
std::string Joined(const Schedule& schedule) {
    std::string bytes;
    for (const Chunk& chunk : schedule.chunks) {
        bytes += chunk.bytes;
    }
    return bytes;
}

TEST(ScheduleTest, UnpacedGoesOutInOneWrite) {
    const Schedule schedule = ScheduleReply({"085\r\n"}, LineTiming{});
    ASSERT_EQ(schedule.chunks.size(), 1u);
    EXPECT_EQ(schedule.chunks[0].at, 0ns);
    EXPECT_EQ(schedule.chunks[0].bytes, "085\r\n");
}

TEST(ScheduleTest, ResponseDelayAndLateAddUp) {
    LineTiming timing;
    timing.response_delay = 20ms;
    const Schedule schedule = ScheduleReply({"085\r\n", 300ms}, timing);
    ASSERT_EQ(schedule.chunks.size(), 1u);
    // The 20 ms response delay and the reply's own 300 ms make 320 ms. The length is the same
    // because unpaced bytes add no time.
    EXPECT_EQ(schedule.chunks[0].at, 320ms);
    EXPECT_EQ(schedule.length, 320ms);
}

// Each byte's time is counted from the first byte, never from the previous one: 11 bits at 9600 baud
// is 1145833.3 ns, and rounding per byte would drift by a third of a nanosecond each time.
TEST(ScheduleTest, PacedBytesSitOnAbsoluteTimes) {
    const LineTiming timing{true, 9600, 11, 5ms};
    const Schedule schedule = ScheduleReply({std::string(336, 'x')}, timing);
    ASSERT_EQ(schedule.chunks.size(), 336u);
    for (std::size_t i = 0; i < schedule.chunks.size(); ++i) {
        // Multiplies before dividing, so the fraction is dropped once per byte and does not build
        // up. The 64-bit cast is needed: 11 * 1'000'000'000 alone is too large for 32 bits.
        const std::int64_t exact = static_cast<std::int64_t>(i) * 11 * 1'000'000'000 / 9600;
        ASSERT_EQ(schedule.chunks[i].at, 5ms + std::chrono::nanoseconds(exact)) << "byte " << i;
        ASSERT_EQ(schedule.chunks[i].bytes.size(), 1u);
    }
    // The length runs to the end of the last byte, so it counts 336 character times although the
    // last chunk starts after 335.
    EXPECT_EQ(schedule.length, 5ms + std::chrono::nanoseconds(385'000'000));  // 336 * 11 / 9600 s
}

TEST(ScheduleTest, PacingFollowsTheFormat) {
    const Schedule fast = ScheduleReply({"085\r\n"}, {true, 19200, 10, 0ms});
    EXPECT_EQ(fast.chunks[4].at, std::chrono::nanoseconds(4 * 10 * 1'000'000'000LL / 19200));
    // 12 characters of 11 bits are 132 bits, which take 13.75 ms at 9600 baud.
    EXPECT_EQ(CharsTime(12, {true, 9600, 11, 0ms}), std::chrono::nanoseconds(13'750'000));
}

TEST(ScheduleTest, PiecesKeepTheReplyWhole) {
    // The third value is the gap between pieces. Five bytes do not divide evenly by three, so the
    // joined text is checked rather than the size of each piece.
    const Schedule schedule = ScheduleReply({"085\r\n", 0ms, 30ms}, LineTiming{});
    ASSERT_EQ(schedule.chunks.size(), 3u);
    EXPECT_EQ(schedule.chunks[0].at, 0ms);
    EXPECT_EQ(schedule.chunks[1].at, 30ms);
    EXPECT_EQ(schedule.chunks[2].at, 60ms);
    EXPECT_EQ(Joined(schedule), "085\r\n");
    EXPECT_EQ(schedule.length, 60ms);
    const Schedule screen = ScheduleReply({std::string(336, 's'), 0ms, 10ms}, LineTiming{});
    ASSERT_EQ(screen.chunks.size(), 3u);
    // A reply of 336 bytes is cut evenly: 336 / 3 = 112.
    EXPECT_EQ(screen.chunks[1].bytes.size(), 112u);
}

TEST(ScheduleTest, PacedPiecesAddTheGapAtEachCut) {
    const LineTiming timing{true, 9600, 11, 0ms};
    // Six bytes make three pieces of two, so the cuts fall before bytes 2 and 4. Byte 2 has waited
    // one gap and byte 4 two, on top of their normal paced times; the length is 60 ms plus six
    // characters.
    const Schedule schedule = ScheduleReply({"12345\r", 0ms, 30ms}, timing);
    ASSERT_EQ(schedule.chunks.size(), 6u);
    EXPECT_EQ(schedule.chunks[1].at, CharsTime(1, timing));
    EXPECT_EQ(schedule.chunks[2].at, 30ms + CharsTime(2, timing));
    EXPECT_EQ(schedule.chunks[4].at, 60ms + CharsTime(4, timing));
    EXPECT_EQ(Joined(schedule), "12345\r");
    EXPECT_EQ(schedule.length, 60ms + CharsTime(6, timing));
}

TEST(ScheduleTest, ShortReplyCutToOneByteStillGoes) {
    // One byte cannot fill three pieces. It must leave as a single chunk, with no empty ones
    // around it.
    const Schedule schedule = ScheduleReply({"0", 0ms, 30ms}, LineTiming{});
    ASSERT_EQ(schedule.chunks.size(), 1u);
    EXPECT_EQ(schedule.chunks[0].bytes, "0");
}

}  // namespace
}  // namespace zorfr::sim
