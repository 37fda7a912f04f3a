#include "tools/sim/misread.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/sim/words.h"

namespace zorfr::sim {
namespace {

const LineSettings LINE{9600, 8, 'E', 1};
const std::string REPLY = "081\r\n";

TEST(MisreadTest, TheLinesOwnSettingsReadBackExactly) {
    for (const LineSettings& line : {LINE, LineSettings{4800, 7, 'O', 2}, LineSettings{19200, 8, 'N', 1}}) {
        std::string all;
        for (int c = 0; c < (1 << line.data_bits); ++c) {
            all += static_cast<char>(c);
        }
        const Misread read = MisreadBytes(all, line, line);
        EXPECT_EQ(read.bytes, all) << FormatName(line);
        EXPECT_EQ(read.framing_errors, 0);
        EXPECT_EQ(read.parity_errors, 0);
    }
}

// Worked by hand for '0' (0x30) sent at 4800 into 9600: each sent bit lasts two received ones, so the
// receiver reads start, bit 0 twice, bit 1 twice... : data 0x00, parity 0 (even: right), stop = bit 4 = 1.
TEST(MisreadTest, HalfTheSpeedGivesTwiceTheBitsOfFewerCharacters) {
    const Misread zero = MisreadBytes("0", {4800, 8, 'E', 1}, LINE);
    ASSERT_FALSE(zero.bytes.empty());
    EXPECT_EQ(static_cast<unsigned char>(zero.bytes[0]), 0x00);
    const Misread read = MisreadBytes(REPLY, {4800, 8, 'E', 1}, LINE);
    std::printf("081\\r\\n sent at 4800, read at 9600 8E1: %s (%d framing, %d parity errors)\n",
                Escape(read.bytes).c_str(), read.framing_errors, read.parity_errors);
    EXPECT_NE(read.bytes, REPLY);
    EXPECT_GT(read.framing_errors + read.parity_errors, 0);
}

// A sender twice as fast fits two of its characters into one received one: the idle line after the last
// fills the high bits.
// A NUL sent at 50 baud holds the line low for 180 ms, 173 character times at 9600: one break, not 173 NULs
// (nor, from a slower panel still, replies of megabytes).
TEST(MisreadTest, ALongLowLineIsOneBreak) {
    const Misread read = MisreadBytes(std::string(1, '\0'), {50, 8, 'N', 1}, LINE);
    EXPECT_EQ(read.bytes, std::string(1, '\0'));
    EXPECT_EQ(read.framing_errors, 1);
    const Misread screen = MisreadBytes(std::string(336, '0'), {50, 8, 'E', 1}, {4'000'000, 8, 'N', 1});
    EXPECT_LE(screen.bytes.size(), 336U * 5);
}

TEST(MisreadTest, TwiceTheSpeedSetsHighBits) {
    const Misread read = MisreadBytes(REPLY, {19200, 8, 'E', 1}, LINE);
    std::printf("081\\r\\n sent at 19200, read at 9600 8E1: %s (%d framing, %d parity errors)\n",
                Escape(read.bytes).c_str(), read.framing_errors, read.parity_errors);
    EXPECT_LT(read.bytes.size(), REPLY.size());
    ASSERT_FALSE(read.bytes.empty());
    EXPECT_GE(static_cast<unsigned char>(read.bytes.back()), 0x80);
}

TEST(MisreadTest, OtherParityOnlyShowsAsParityErrors) {
    const Misread read = MisreadBytes(REPLY, {9600, 8, 'O', 1}, LINE);
    EXPECT_EQ(read.bytes, REPLY);
    EXPECT_EQ(read.parity_errors, 5);
    EXPECT_EQ(read.framing_errors, 0);
}

// A receiver expecting a parity bit takes the sender's stop bit for it and the next start bit for its
// stop bit.
TEST(MisreadTest, AMissingParityBitBreaksTheFrames) {
    const Misread read = MisreadBytes(REPLY, {9600, 8, 'N', 1}, LINE);
    EXPECT_GT(read.framing_errors, 0);
}

TEST(MisreadTest, NothingSentNothingRead) {
    EXPECT_EQ(MisreadBytes("", {4800, 8, 'E', 1}, LINE).bytes, "");
}

}  // namespace
}  // namespace zorfr::sim
