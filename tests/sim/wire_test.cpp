#include "tools/sim/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;
using Clock = Wire::Clock;

// At 9600 8E1 a character takes 11 bits, 1.146 ms; a status reply of 12 takes 13.75 ms.
const LineSettings LINE{9600, 8, 'E', 1};
const LineTiming UNPACED{false, 9600, 11, 0ms};
const LineTiming PACED{true, 9600, 11, 0ms};
const std::string STATUS_03 = "090RRRN033\r\n";
const std::string STATUS_06 = "090RRRN036\r\n";

// The test's clock: the wire is told the time of each command and asked what is due at a time.
const Clock::time_point T0 = Clock::time_point{} + 1h;

std::string Names(const std::vector<Collision>& collisions) {
    std::string text;
    for (const Collision& collision : collisions) {
        text += DescribeCollision(collision) + ";";
    }
    return text;
}

// Another panel's late reply holds nothing back; a panel's own replies follow each other, each after its
// own delay.
TEST(WireTest, EachPanelKeepsItsOwnSchedule) {
    Wire wire(UNPACED, LINE);
    EXPECT_EQ(Names(wire.Add(3, "late reply", {"083\r\n", 1000ms}, T0)), "");
    EXPECT_EQ(Names(wire.Add(6, "reply", {"086\r\n"}, T0 + 100ms)), "");
    const Wire::Due first = wire.Take(T0 + 100ms);
    EXPECT_EQ(first.bytes, "086\r\n");
    EXPECT_EQ(first.finished, std::vector<std::string>{"tx 086\\r\\n"});
    EXPECT_EQ(wire.Next(), T0 + 1000ms);
    EXPECT_EQ(wire.Take(T0 + 999ms).bytes, "");
    EXPECT_EQ(wire.Take(T0 + 1000ms).bytes, "083\r\n");
    EXPECT_FALSE(wire.Next());

    EXPECT_EQ(Names(wire.Add(3, "late reply", {"083\r\n", 400ms}, T0 + 2s)), "");
    EXPECT_EQ(Names(wire.Add(3, "late reply", {"083\r\n", 400ms}, T0 + 2s + 10ms)), "");
    EXPECT_EQ(wire.Take(T0 + 2s + 400ms).bytes, "083\r\n");
    EXPECT_EQ(wire.Next(), T0 + 2s + 800ms) << "the panel's second reply waits for its first";
    EXPECT_EQ(wire.Take(T0 + 2s + 800ms).bytes, "083\r\n");

    // A reply queued behind a slow one goes out with it, unpaced, and after it: not interleaved.
    wire.Add(5, "slow reply", {STATUS_03, 100ms}, T0 + 5s);
    wire.Add(5, "reply", {"085\r\n"}, T0 + 5s + 50ms);
    EXPECT_EQ(wire.Take(T0 + 5s + 100ms).bytes, STATUS_03 + "085\r\n");
}

// Unpaced, each reply is written whole when it starts, but overlap is decided on the wire time its
// characters would take. 06's reply starts 5 ms into 03's 13.75: the receiver stays with 03's characters,
// whose bits 06 drives too from its 5th to its 10th, and each of 06's began inside one of 03's.
TEST(WireTest, UnpacedRepliesMeetOnTheirWireTime) {
    Wire wire(UNPACED, LINE);
    EXPECT_EQ(Names(wire.Add(3, "late reply", {STATUS_03, 100ms}, T0)), "");
    EXPECT_EQ(Names(wire.Add(6, "slow reply", {"086\r\n", 100ms}, T0 + 5ms)),
              "collision: 03's late reply and 06's slow reply: 6 characters merged, 5 lost;");
    const Wire::Due due = wire.Take(T0 + 1s);
    ASSERT_EQ(due.bytes.size(), 12u);
    EXPECT_EQ(due.bytes.substr(0, 4), "090R");
    EXPECT_NE(due.bytes.substr(4, 6), "RRN033");
    EXPECT_EQ(due.bytes.substr(10), "\r\n");
    EXPECT_EQ(due.finished, (std::vector<std::string>{
                                "tx " + Escape(due.bytes) + "  (03's late reply, garbled in a collision)",
                                "tx (nothing: 06's slow reply lost in a collision)"}));

    Wire apart(UNPACED, LINE);
    apart.Add(3, "late reply", {STATUS_03, 100ms}, T0);
    EXPECT_EQ(Names(apart.Add(6, "slow reply", {"086\r\n", 100ms}, T0 + 14ms)), "")
        << "after 03's last stop bit";
    EXPECT_EQ(apart.Take(T0 + 1s).bytes, STATUS_03 + "086\r\n");
}

// Two replies that start together: each bit the receiver samples is the AND of both (a driven space wins),
// so two status replies read as one of neither panel, its pressure 032.
TEST(WireTest, AlignedCharactersReadAsTheirAnd) {
    Wire wire(UNPACED, LINE);
    wire.Add(3, "reply", {STATUS_03}, T0);
    EXPECT_EQ(Names(wire.Add(6, "reply", {STATUS_06}, T0)),
              "collision: 03's reply and 06's reply: 12 characters merged, 12 lost;");
    EXPECT_EQ(wire.Take(T0).bytes, "090RRRN032\r\n");
}

// 8N1, 104.2 us a bit. 06's 0x00 begins 4.25 bits into 03's 0xFF: the receiver, framing 03's character,
// samples data bits 0-2 (at 1.5, 2.5, 3.5 bits) before 06 drives the pair, and bits 3-7 in 06's start bit and
// zeros.
TEST(WireTest, AMisalignedCharacterShiftsIntoTheBitsItOverlaps) {
    const LineSettings line{9600, 8, 'N', 1};
    Wire wire({false, 9600, 10, 0ms}, line);
    wire.Add(3, "reply", {"\xFF", 10ms}, T0);
    const auto quarter_bits = std::chrono::nanoseconds(17 * 1'000'000'000LL / (4 * 9600));
    EXPECT_EQ(Names(wire.Add(6, "reply", {std::string(1, '\0'), 10ms}, T0 + quarter_bits)),
              "collision: 03's reply and 06's reply: 1 character merged, 1 lost;");
    EXPECT_EQ(wire.Take(T0 + 1s).bytes, "\x07");
}

// Paced, a character goes out at its wire time and is beyond reach once out: 03's first five are on the
// line when 06 starts. 06 begins inside none of those still to come, so the receiver takes its characters
// and loses 03's that begin inside them; 03's CR LF come after 06 is done.
TEST(WireTest, PacedRepliesMeetWhereTheyAreOnTheWire) {
    Wire wire(PACED, LINE);
    wire.Add(3, "reply", {STATUS_03}, T0);
    EXPECT_EQ(wire.Take(T0 + 5500us).bytes, "090RR");
    EXPECT_EQ(Names(wire.Add(6, "late reply", {"086\r\n"}, T0 + 5500us)),
              "collision: 03's reply and 06's late reply: 5 characters merged, 5 lost;");
    const std::string rest = wire.Take(T0 + 1s).bytes;
    ASSERT_EQ(rest.size(), 7u) << Escape(rest);
    EXPECT_NE(rest.substr(0, 5), "086\r\n");
    EXPECT_EQ(rest.substr(5), "\r\n");
}

// An echo is the converter's, sent while the command was: it meets no reply.
TEST(WireTest, AnEchoTakesNoPart) {
    Wire wire(UNPACED, LINE);
    wire.Add(3, "reply", {STATUS_03}, T0);
    Outgoing echo_only{""};
    echo_only.echo = "#06I";
    EXPECT_EQ(Names(wire.Add(6, "echo", echo_only, T0 + 2ms)), "");
    EXPECT_EQ(wire.Take(T0 + 2ms).bytes, STATUS_03 + "#06I");
}

}  // namespace
}  // namespace zorfr::sim
