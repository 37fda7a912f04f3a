// The board's stores over time: trends and fault counts keep the last hour and no more, whatever runs for
// how long; the events it watches (clients, writes, the line lost, a reading suspect after all) land where
// the page shows them. A reading recorded draws no trend: only a served one does.
#include "tools/gateway/core/status_board.h"

#include <gtest/gtest.h>

namespace zorfr::gateway {
namespace {

// Times are in milliseconds.
constexpr int64_t SECOND = 1000;
constexpr int64_t HOUR = 3600 * SECOND;

// The board reads its clock through a lambda on now, so a test moves time by adding to now and
// hours pass without waiting. The clock starts at 10 hours, which keeps the start of the last-hour
// window above zero. GoogleTest builds a new fixture for each test, so counts start empty.
struct Board : testing::Test {
    int64_t now = 10 * HOUR;
    StatusBoard board{[this] { return now; }};
    const std::size_t t2 = *FindGate("T2");

    static Reading Good(int16_t value) { return {Status::GOOD, {value}, "", false, false}; }
    // With both flags false a FAILED verdict counts as a plain failure; no_answer moves it to its
    // own kind, and line_lost keeps it out of the counts until the line's own event comes.
    static Reading Bad(Status verdict, bool no_answer = false, bool line_lost = false) {
        return {verdict, {}, "why", no_answer, line_lost};
    }
    // Take() gives a copy of the board's state, so each call sees the counts as they stand at that
    // moment.
    uint64_t LastHour(FaultKind kind) const {
        return board.Take().faults_last_hour[static_cast<std::size_t>(kind)];
    }
    uint64_t Total(FaultKind kind) const { return board.Take().faults_total[static_cast<std::size_t>(kind)]; }
};

TEST_F(Board, TrendBucketsHoldTheLowestHighestAndLastGoodValue) {
    // The four values fall within one bucket. The order matters: the lowest and highest are
    // neither first nor last, so keeping just the ends would give wrong results.
    for (const int16_t v : std::initializer_list<int16_t>{170, 150, 180, 160}) {
        board.Trend(5, t2, Good(v));
        now += SECOND;
    }
    board.Trend(5, t2, Bad(Status::SUSPECT));  // an untrusted value never draws
    // A full step forward leaves the current bucket wherever in it the clock stood.
    now += BoardLimits{}.trend_step_ms;
    board.Trend(5, t2, Good(155));
    const std::vector<TrendPoint> trend = board.Take().trends.at({5, t2});
    // Two buckets, not three: the suspect reading made none of its own and left the first one's
    // values alone.
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_EQ(trend[0].low, 150);
    EXPECT_EQ(trend[0].high, 180);
    EXPECT_EQ(trend[0].last, 160);
    EXPECT_EQ(trend[1].last, 155);
}

TEST_F(Board, ASetPointBlockMakesNoTrend) {
    // A single value is passed, so it is the gate and not the number of values that keeps the
    // trend away.
    board.Trend(5, *FindGate("S1"), Good(1));
    EXPECT_TRUE(board.Take().trends.empty());
}

TEST_F(Board, TrendsKeepTheLastHourHoweverLongItRuns) {
    // Five hours at one reading every 5 s make 3600 readings, far more than the window may keep.
    for (int s = 0; s < 5 * 3600; s += 5) {
        board.Trend(5, t2, Good(static_cast<int16_t>(s % 300)));
        now += 5 * SECOND;
    }
    const std::vector<TrendPoint> trend = board.Take().trends.at({5, t2});
    const BoardLimits limits;
    const auto most = static_cast<std::size_t>(limits.window_ms / limits.trend_step_ms);
    // One bucket either way is allowed, since the window's edges need not fall on the edges of
    // buckets.
    EXPECT_LE(trend.size(), most + 1);
    EXPECT_GE(trend.size(), most - 1);
    // The oldest bucket may begin up to one step before the hour's edge.
    EXPECT_GT(trend.front().at_ms, now - HOUR - limits.trend_step_ms);
}

TEST_F(Board, FaultsAreCountedByKindAndLeaveTheHourButNotTheTotal) {
    // One reading for each of three kinds: suspect, failed and, through the no_answer flag, no
    // answer. The good one after them counts as no fault, but it is the exchange the revised event
    // changes.
    board.Record(5, t2, Bad(Status::SUSPECT), "");
    board.Record(5, t2, Bad(Status::FAILED), "");
    board.Record(5, t2, Bad(Status::FAILED, true), "");
    board.Record(5, t2, Good(1), "");
    EXPECT_EQ(LastHour(FaultKind::SUSPECT), 1u);
    // A good reading the next request showed suspect after all counts as one, and its exchange says so.
    board.Observe({"panel", "suspect after all", {{"event", "revised"}, {"gate", "05T2"}, {"reason", "two"}}});
    EXPECT_EQ(LastHour(FaultKind::SUSPECT), 2u);
    EXPECT_EQ(board.Take().exchanges.back().verdict, Status::SUSPECT);
    EXPECT_EQ(board.Take().exchanges.back().reason, "two");
    EXPECT_EQ(LastHour(FaultKind::FAILED), 1u);
    EXPECT_EQ(LastHour(FaultKind::NO_ANSWER), 1u);
    // Just over the hour, with 61 s to spare so that counts dropped in steps rather than at the
    // exact moment are gone as well.
    now += HOUR + 61 * SECOND;
    board.Record(5, t2, Bad(Status::SUSPECT), "");
    EXPECT_EQ(LastHour(FaultKind::SUSPECT), 1u);
    EXPECT_EQ(LastHour(FaultKind::FAILED), 0u);
    // Three in total: the first reading, the revised one and the one recorded after the hour. Just
    // the last is still in the hour's count.
    EXPECT_EQ(Total(FaultKind::SUSPECT), 3u);
    EXPECT_EQ(Total(FaultKind::FAILED), 1u);
}

TEST_F(Board, TheLineLostCountsOnceFromItsEventNotFromTheReadingBeforeIt) {
    board.Record(5, t2, Bad(Status::FAILED, false, true), "");
    // The reading that met the lost line adds to neither kind; counting it would count one loss
    // twice, as the event below brings the 1.
    EXPECT_EQ(Total(FaultKind::LINE_LOST), 0u);
    EXPECT_EQ(Total(FaultKind::FAILED), 0u);
    board.Observe({"line", "the line failed", {{"event", "lost"}, {"reason", "x"}}});
    board.Observe({"line", "the line is open", {{"event", "open"}}});
    EXPECT_EQ(Total(FaultKind::LINE_LOST), 1u);
}

TEST_F(Board, ExchangesKeepTheNewestFew) {
    // Fifty records are more than the limit, so the oldest have to go and number 49 must be at the
    // back.
    for (int k = 0; k < 50; ++k) {
        board.Record(5, t2, Good(static_cast<int16_t>(k)), "exchange " + std::to_string(k));
    }
    const std::vector<ExchangeRecord> kept = board.Take().exchanges;
    ASSERT_EQ(kept.size(), BoardLimits{}.exchanges);
    EXPECT_EQ(kept.back().text, "exchange 49");
    EXPECT_EQ(kept.back().gate, "05T2");
}

TEST_F(Board, ClientsComeAndGoAndWritesAreCounted) {
    board.Observe({"client", "", {{"event", "connected"}, {"client", "10.0.0.1:5000"}}});
    board.Observe({"client", "", {{"event", "connected"}, {"client", "10.0.0.2:5001"}}});
    board.Observe({"client", "", {{"event", "refused"}, {"client", "10.9.9.9:1"}}});
    board.Observe({"client", "", {{"event", "disconnected"}, {"client", "10.0.0.1:5000"}}});
    for (int k = 0; k < 30; ++k) {
        board.Observe({"write", "", {{"panel", 5}, {"command", "start"}, {"client", "10.0.0.2:5001"},
                                     {"result", "refused"}, {"reason", "not in remote"}}});
    }
    const StatusBoard::Copy copy = board.Take();
    ASSERT_EQ(copy.clients.size(), 1u);
    EXPECT_EQ(copy.clients[0].address, "10.0.0.2:5001");
    // The total counts all 30 writes, refused ones included, while the list is cut to its limit
    // with the newest at the back.
    EXPECT_EQ(copy.writes_total, 30u);
    EXPECT_EQ(copy.writes.size(), BoardLimits{}.writes);
    EXPECT_EQ(copy.writes.back().panel, 5);
    EXPECT_EQ(copy.writes.back().result, "refused");
}

TEST_F(Board, EventsWithoutFieldsAreIgnored) {
    board.Observe({"client", "text only", nullptr});
    // A panel of the wrong type does not stop the event: the write is still listed, with panel 0.
    board.Observe({"write", "odd", {{"panel", "five"}}});
    EXPECT_TRUE(board.Take().clients.empty());
    EXPECT_EQ(board.Take().writes.front().panel, 0);
}

}  // namespace
}  // namespace zorfr::gateway
