// The simulator's replay of a capture: a command that is the recording's next gets what came after it, in
// its pieces and at its times; any other gets silence and says what the recording expected.
#include <gtest/gtest.h>

#include "tools/capture/pcapng.h"
#include "tools/sim/replay.h"

namespace zorfr::sim {
namespace {

using capture::Direction;
using std::chrono::microseconds;

// Holds three exchanges: a command in two pieces with a reply in two pieces, a command that got no
// answer, and its repeat, which did. When merged, both interfaces carry both directions, so
// commands and replies have to be told apart by their bytes.
capture::Capture Recording(bool merged) {
    capture::Capture c;
    const Direction host = merged ? Direction::BOTH : Direction::HOST_TO_PANEL;
    const Direction panel = merged ? Direction::BOTH : Direction::PANEL_TO_HOST;
    c.interfaces = {{"host side", host}, {"panel side", panel}};
    c.packets = {{0, 1000000, host, "#05"},        {0, 1001000, host, "TD"},
                 {1, 1013000, panel, "17"},        {1, 1043000, panel, "7\r\n"},
                 {0, 1100000, host, "#06TS"},      {0, 1300000, host, "#06TS"},
                 {1, 1320000, panel, "-012\r"}};
    return c;
}

// Takes the panel number from the two digits after the '#', so "#05TD" gives 5; other text there
// would make stoi throw.
Frame FrameOf(const std::string& bytes) {
    return {bytes, std::stoi(bytes.substr(1, 2)), nullptr};
}

TEST(Replay, PlaysEachRecordedReplyInItsPiecesAndTimes) {
    for (const bool merged : {false, true}) {
        Result<Replay> replay = Replay::FromCapture(Recording(merged), false);
        ASSERT_TRUE(replay) << replay.error();
        ASSERT_EQ(replay->exchanges().size(), 3u) << "merged " << merged;
        const Replay::Answer first = replay->OnFrame(FrameOf("#05TD"));
        ASSERT_TRUE(first.reply);
        ASSERT_EQ(first.reply->recorded.size(), 2u);
        // The command ends with "TD" at 1001000, so the pieces at 1013000 and 1043000 are due
        // 12000 and 42000 microseconds later.
        EXPECT_EQ(first.reply->recorded[0].at, microseconds(12000));  // after the command's last byte
        EXPECT_EQ(first.reply->recorded[1].at, microseconds(42000));
        EXPECT_EQ(first.reply->bytes, "177\r\n");
        const Replay::Answer silent = replay->OnFrame(FrameOf("#06TS"));
        // A reply that is present but empty is a match with recorded silence; a missing reply
        // means the command did not match.
        ASSERT_TRUE(silent.reply);  // recorded silence: the host's first try got nothing
        EXPECT_TRUE(silent.reply->bytes.empty());
        EXPECT_EQ(replay->OnFrame(FrameOf("#06TS")).reply->bytes, "-012\r");
        EXPECT_FALSE(replay->OnFrame(FrameOf("#05TD")).reply) << "the recording has ended";
    }
}

TEST(Replay, ACommandNotNextIsNotAnsweredAndLoopStartsOver) {
    Result<Replay> replay = Replay::FromCapture(Recording(false), true);
    ASSERT_TRUE(replay);
    const Replay::Answer other = replay->OnFrame(FrameOf("#05TS"));
    EXPECT_FALSE(other.reply);
    EXPECT_NE(other.note.find("#05TD next"), std::string::npos) << other.note;
    // The wrong command did not use up an exchange, so the recording still plays from its first
    // one.
    for (const char* command : {"#05TD", "#06TS", "#06TS"}) {
        ASSERT_TRUE(replay->OnFrame(FrameOf(command)).reply) << command;
    }
    // The three exchanges are used up, and with looping on the first is due again.
    EXPECT_EQ(replay->OnFrame(FrameOf("#05TD")).reply->bytes, "177\r\n");
}

TEST(Replay, ARecordingWithoutCommandsIsRefused) {
    capture::Capture empty;
    empty.interfaces = {{"panel side", Direction::PANEL_TO_HOST}};
    // Replies are found by the command before them, so panel bytes alone leave nothing to replay.
    empty.packets = {{0, 0, Direction::PANEL_TO_HOST, "177\r\n"}};
    EXPECT_FALSE(Replay::FromCapture(empty, false));
}

}  // namespace
}  // namespace zorfr::sim
