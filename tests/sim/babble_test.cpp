/*
 * Checks a seeded noise source that, asked for the bytes due at a given time, keeps a steady rate
 * however often it is asked.
 */
#include "tools/sim/babble.h"

#include <gtest/gtest.h>

namespace zorfr::sim {
namespace {

using namespace std::chrono_literals;
const Babble::Clock::time_point T0 = Babble::Clock::time_point{} + 1h;

TEST(BabbleTest, KeepsItsRateHoweverOftenItIsAsked) {
    Babble seldom(100, T0, 1);
    Babble often(100, T0, 1);
    std::string often_bytes;
    for (int ms = 0; ms <= 1000; ms += 7) {
        often_bytes += often.Due(T0 + std::chrono::milliseconds(ms));
    }
    // The loop's last step is at 994 ms, so this call brings both sources to the same second.
    often_bytes += often.Due(T0 + 1s);
    const std::string seldom_bytes = seldom.Due(T0 + 1s);
    EXPECT_EQ(seldom_bytes.size(), 101u) << "a byte at the start and every 10 ms after";
    EXPECT_EQ(often_bytes, seldom_bytes) << "the same bytes, seeded";
    EXPECT_EQ(seldom.Next(), T0 + 1010ms);
    EXPECT_EQ(seldom.Due(T0 + 1009ms), "");
}

TEST(BabbleTest, GivesAtMostABufferfulAfterALongSilence) {
    Babble babble(1000, T0, 1);
    // An hour at 1000 bytes a second would be about 3.6 million bytes.
    EXPECT_EQ(babble.Due(T0 + 1h).size(), 4096u);
    EXPECT_EQ(babble.Due(T0 + 1h + 1ms).size(), 1u) << "and carries on from now, not from the backlog";
}

TEST(BabbleTest, SeedsDiffer) {
    EXPECT_NE(Babble(100, T0, 1).Due(T0 + 1s), Babble(100, T0, 2).Due(T0 + 1s));
}

}  // namespace
}  // namespace zorfr::sim
