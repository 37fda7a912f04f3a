// The driver's thread against a driver whose readings the test picks: rounds into the cache, a silent
// panel read one gate a round (last, giving way to writes), scan classes, writes between two readings and
// never on a line that is down, a lost line opened again; a good reading served only once the next call
// has not revised it.
#include "tools/gateway/core/poller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "tests/gateway/fakes.h"

namespace zorfr::gateway::test {
namespace {

// Indices into the list of all gates, with holes between them, so that code mixing up the position
// in this list with the gate's own index would show.
const std::vector<std::size_t> GATES = {0, 2, 10};  // I1 I3 T1

class Polling : public ::testing::Test {
  protected:
    Polling()
        : cache(clock.Function(), {5, 7}, GATES, {5}),
          poller(source, cache, writes, log, {{5, 7}, GATES, {}, 1000, 1, 4}, clock.Function()) {}

    // The order of the members matters. The cache takes the clock's function and the poller takes
    // the source, cache, queue and log, so each must be built before its user and outlive it.
    FakeClock clock;
    FakeSource source;
    Cache cache;
    WriteQueue writes;
    KeptLog log;
    Poller poller;
    std::atomic<bool> stop{false};
};

TEST_F(Polling, ARoundReadsEveryGateIntoTheCache) {
    ASSERT_TRUE(poller.Open());
    EXPECT_TRUE(cache.Counters().line_open);
    ASSERT_TRUE(poller.Round(stop));
    EXPECT_EQ(source.reads.size(), 6u);
    EXPECT_EQ(cache.Counters().rounds, 1u);
    const PanelState panel = cache.Panel(7);
    EXPECT_EQ(panel.gates[2].status, Status::GOOD);  // its T1, the round's last, waits for the next call
    EXPECT_EQ((*panel.gates[2].good)[0], 42);
    EXPECT_EQ(panel.gates[1].status, Status::NOT_POLLED);
}

TEST_F(Polling, ASilentPanelIsReadOneGateARound) {
    source.reading = [](int panel, std::size_t, const std::atomic<bool>*) {
        return panel == 7 ? Reading{Status::FAILED, {}, "no answer (4 tries)", true, false}
                          : Reading{Status::GOOD, {1}, "", false, false};
    };
    ASSERT_TRUE(poller.Open());
    ASSERT_TRUE(poller.Round(stop));
    EXPECT_EQ(source.reads.size(), 4u);  // three of panel 5, one of panel 7
    EXPECT_EQ(cache.Panel(7).gates[2].status, Status::FAILED);
    EXPECT_NE(cache.Panel(7).gates[2].reason.find("did not answer"), std::string::npos);
    EXPECT_TRUE(log.Has("panel", "panel 07 does not answer (07I1: no answer (4 tries))"));
    source.reading = [](int, std::size_t, const std::atomic<bool>*) {
        return Reading{Status::GOOD, {1}, "", false, false};
    };
    ASSERT_TRUE(poller.Round(stop));
    EXPECT_TRUE(log.Has("panel", "panel 07 answers again"));
    EXPECT_EQ(cache.Panel(7).gates[2].status, Status::GOOD);
}

// A stop cuts the read under way short: the driver then fails it without the line being silent, which
// says nothing of the panel.
TEST_F(Polling, AReadTheStopCutShortIsNoAnswer) {
    source.reading = [](int panel, std::size_t, const std::atomic<bool>*) {
        return panel == 7 ? Reading{Status::FAILED, {}, "no answer (4 tries)", true, false}
                          : Reading{Status::GOOD, {1}, "", false, false};
    };
    ASSERT_TRUE(poller.Open());
    ASSERT_TRUE(poller.Round(stop));
    source.reading = [this](int panel, std::size_t, const std::atomic<bool>*) {
        if (panel != 7) {
            return Reading{Status::GOOD, {1}, "", false, false};
        }
        stop = true;
        return Reading{Status::FAILED, {}, "interrupted", false, false};
    };
    poller.Round(stop);
    EXPECT_TRUE(stop) << "panel 07 was not tried";
    EXPECT_FALSE(log.Has("panel", "panel 07 answers again"));
    EXPECT_NE(cache.Panel(7).gates[0].reason.find("no answer"), std::string::npos);
}

// A write that comes while a silent panel is tried is not kept waiting for its four timeouts: the try
// (made after the panels that answer) gives way, the write goes out, and the try is made next round.
TEST_F(Polling, ASilentPanelsTryGivesWayToAWrite) {
    bool seven_answers = false;
    std::vector<int> tried;
    source.reading = [&](int panel, std::size_t, const std::atomic<bool>* yield_to) {
        tried.push_back(panel);
        if (panel == 5) {
            EXPECT_EQ(yield_to, nullptr) << "a reading of a panel that answers given way";
            return Reading{Status::GOOD, {1}, "", false, false};
        }
        if (seven_answers) {
            return Reading{Status::GOOD, {2}, "", false, false};
        }
        if (yield_to == nullptr) {  // not known to be silent yet: read whole
            return Reading{Status::FAILED, {}, "no answer (4 tries)", true, false};
        }
        writes.Push({0, 5, true, "127.0.0.1:5000", clock.now + 800});  // comes during the try
        EXPECT_TRUE(yield_to->load());
        Reading cut;
        cut.cut = true;
        return cut;
    };
    Poller seven_first(source, cache, writes, log, {{7, 5}, GATES, {}, 1000, 1, 4}, clock.Function());
    ASSERT_TRUE(seven_first.Open());
    ASSERT_TRUE(seven_first.Round(stop));
    EXPECT_EQ(tried, std::vector<int>({7, 5, 5, 5}));
    tried.clear();
    ASSERT_TRUE(seven_first.Round(stop));
    EXPECT_EQ(tried, std::vector<int>({5, 5, 5, 7}));  // the silent panel last
    ASSERT_EQ(source.writes.size(), 1u);               // in this round, not after the try's timeouts
    EXPECT_EQ(cache.Panel(7).gates[0].reason, "no answer (4 tries)");  // a try cut short is no reading
    EXPECT_FALSE(log.Has("panel", "07 answers again"));
    seven_answers = true;
    ASSERT_TRUE(seven_first.Round(stop));
    EXPECT_TRUE(log.Has("panel", "panel 07 answers again"));
    EXPECT_EQ(cache.Panel(7).gates[0].status, Status::GOOD);
}

// Scan classes: T1 every 3 rounds, spread so the two panels read it in different rounds; the first round
// reads everything.
TEST_F(Polling, AGateOfASlowClassIsReadEveryNRounds) {
    const std::vector<ScanClass> scan = {{{}, {10}, 3}, {{7}, {2}, 2}};
    Poller classes(source, cache, writes, log, {{5, 7}, GATES, scan, 1000, 1, 4}, clock.Function());
    ASSERT_TRUE(classes.Open());
    std::vector<std::vector<std::pair<int, std::size_t>>> rounds;
    for (int r = 0; r < 6; ++r) {
        source.reads.clear();
        ASSERT_TRUE(classes.Round(stop));
        rounds.push_back(source.reads);
    }
    auto count = [&](int panel, std::size_t gate, int round) {
        return std::count(rounds[static_cast<std::size_t>(round)].begin(),
                          rounds[static_cast<std::size_t>(round)].end(), std::make_pair(panel, gate));
    };
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(count(5, 0, r) + count(7, 0, r), 2) << "I1, every round: round " << r;
        EXPECT_EQ(count(5, 10, r), r == 0 || (r + 5) % 3 == 0 ? 1 : 0) << "05T1, round " << r;
        EXPECT_EQ(count(7, 10, r), r == 0 || (r + 7) % 3 == 0 ? 1 : 0) << "07T1, round " << r;
        EXPECT_EQ(count(7, 2, r), r == 0 || (r + 7) % 2 == 0 ? 1 : 0)
            << "07I3, its panel's class: round " << r;
        EXPECT_EQ(count(5, 2, r), 1) << "05I3, every round: round " << r;
    }
}

TEST_F(Polling, AWriteGoesOutBeforeTheNextReading) {
    ASSERT_TRUE(poller.Open());
    writes.Push({0, 5, true, "127.0.0.1:5000", clock.now + 800});
    source.reading = [this](int, std::size_t, const std::atomic<bool>*) {
        EXPECT_EQ(source.writes.size(), 1u) << "a reading before the write";
        return Reading{Status::GOOD, {1}, "", false, false};
    };
    ASSERT_TRUE(poller.Round(stop));
    ASSERT_EQ(source.writes.size(), 1u);
    EXPECT_EQ(source.writes[0], std::make_pair(5, true));
    const std::vector<WriteDone> done = writes.TakeDone();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome.result, WriteResult::ACKNOWLEDGED);
    EXPECT_TRUE(log.Has("write", "panel 05: start from 127.0.0.1:5000 acknowledged"));
}

TEST_F(Polling, ALostLineIsClosedAndNoWriteGoesOnIt) {
    ASSERT_TRUE(poller.Open());
    source.reading = [](int, std::size_t, const std::atomic<bool>*) {
        return Reading{Status::FAILED, {}, "the port refused", false, true};
    };
    EXPECT_FALSE(poller.Round(stop));
    EXPECT_EQ(source.reads.size(), 1u);
    EXPECT_EQ(source.closes, 1);
    EXPECT_FALSE(cache.Counters().line_open);
    EXPECT_TRUE(log.Has("line", "the line failed"));
    writes.Push({0, 5, false, "127.0.0.1:5000", clock.now + 800});
    poller.ServeWrites();
    EXPECT_TRUE(source.writes.empty());
    const std::vector<WriteDone> done = writes.TakeDone();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome.result, WriteResult::FAILED);
    EXPECT_EQ(done[0].outcome.reason, "the serial line is down");
}

TEST_F(Polling, ALineThatDoesNotOpenIsSaidOnceAndTriedAgain) {
    // The empty third entry lets that opening succeed.
    source.open_refusals = {"no such port", "no such port", ""};
    EXPECT_FALSE(poller.Open());
    EXPECT_FALSE(poller.Open());
    EXPECT_TRUE(poller.Open());
    int said = 0;
    for (const Event& e : log.events) {
        // Two refusals with the same text must give a single event, or a port that stays away
        // would fill the log.
        said += e.text.find("no such port") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(log.Has("line", "the line is open"));
}

// Each good reading waits for the next call's judgement: while 05I3 is read, 05I1 is not served yet. The
// round's last reading, read so that it looks for a second reply itself before the pause, waits through
// the pause for the next round's first read, and is served with the time it was read.
TEST_F(Polling, AGoodReadingIsServedOnceTheNextCallIsJudged) {
    std::vector<Status> before;  // the status of the gate read before, as each read begins
    std::pair<int, std::size_t> last{0, 0};
    source.reading = [&](int panel, std::size_t gate, const std::atomic<bool>*) {
        if (last.first != 0) {
            before.push_back(cache.Panel(last.first).gates[last.second].status);
        }
        last = {panel, gate};
        return Reading{Status::GOOD, {1}, "", false, false};
    };
    ASSERT_TRUE(poller.Open());
    ASSERT_TRUE(poller.Round(stop));
    EXPECT_EQ(before, std::vector<Status>(5, Status::NOT_READ));
    EXPECT_EQ(source.thens, std::vector<Then>({Then::REQUEST, Then::REQUEST, Then::REQUEST, Then::REQUEST,
                                               Then::REQUEST, Then::PAUSE}));
    EXPECT_EQ(cache.Panel(5).gates[10].status, Status::GOOD);
    EXPECT_EQ(cache.Panel(7).gates[10].status, Status::NOT_READ);
    const int64_t read_ms = clock.now;
    clock.now += 1000;
    ASSERT_TRUE(poller.Round(stop));
    EXPECT_EQ(cache.Panel(7).gates[10].status, Status::GOOD);
    EXPECT_EQ(before[5], Status::NOT_READ) << "served before the next round's first read was judged";
    EXPECT_EQ(cache.Panel(7).gates[10].good_ms, read_ms);
}

// The call after a good reading shows a second reply of its shape: the reading is suspect, and no client
// ever sees its value, whether that call is the next read, a write, or the next round's first read after
// the pause.
TEST_F(Polling, AReadingTheNextCallRevisesIsNeverServed) {
    const std::string why = "another reply like the one taken came after it (5 bytes)";
    struct Case {
        const char* what;
        std::pair<int, std::size_t> revised;  // read in round 1 with 383, which the next call revises
        bool by_write;
    };
    const Case cases[] = {
        {"by the next read", {5, 2}, false},
        {"by a write", {5, 2}, true},
        {"the round's last, by the next round's first read", {7, 10}, false},
    };
    for (const Case& c : cases) {
        FakeSource lying;
        Cache values(clock.Function(), {5, 7}, GATES, {5});
        KeptLog events;
        Poller polling(lying, values, writes, events, {{5, 7}, GATES, {}, 1000, 1, 4}, clock.Function());
        int round = 0;
        bool revise = false;          // the next call says so
        std::vector<GateState> seen;  // the revised gate as each read begins
        std::vector<int16_t> served;
        polling.OnServed([&](int, std::size_t, const Reading& r) { served.push_back(r.values[0]); });
        lying.reading = [&](int panel, std::size_t gate, const std::atomic<bool>*) {
            seen.push_back(values.Panel(c.revised.first).gates[c.revised.second]);
            Reading r{Status::GOOD, {static_cast<int16_t>(round + 1)}, "", false, false};
            if (revise) {
                r.revises = why;
                revise = false;
            }
            if (round == 1 && std::make_pair(panel, gate) == c.revised) {
                r.values[0] = 383;
                if (c.by_write) {
                    writes.Push({0, 5, true, "127.0.0.1:5000", clock.now + 800});
                } else {
                    revise = true;
                }
            }
            return r;
        };
        lying.write = [&](int, bool) {
            WriteOutcome outcome{WriteResult::ACKNOWLEDGED, "", false};
            outcome.revises = why;
            return outcome;
        };
        ASSERT_TRUE(polling.Open());
        for (round = 0; round < 4; ++round) {
            ASSERT_TRUE(polling.Round(stop));
        }
        bool suspect = false;
        for (const GateState& g : seen) {
            ASSERT_TRUE(!g.good || (*g.good)[0] != 383) << c.what << ": served";
            suspect = suspect || (g.status == Status::SUSPECT && g.reason == why);
        }
        EXPECT_TRUE(suspect) << c.what;
        EXPECT_EQ(std::count(served.begin(), served.end(), 383), 0) << c.what;
        // Read good again in the rounds after; the last round's last reading still waits.
        const int16_t again = c.revised == std::make_pair(7, std::size_t{10}) ? 3 : 4;
        EXPECT_EQ((*values.Panel(c.revised.first).gates[c.revised.second].good)[0], again) << c.what;
        const std::string gate = GateAddress(c.revised.first, c.revised.second);
        EXPECT_TRUE(events.Has("panel", gate + "'s reading is suspect after all, never served (" + why))
            << c.what;
        EXPECT_EQ(writes.TakeDone().size(), c.by_write ? 1u : 0u) << c.what;
    }
}

// A line lost before the call that would judge the reading held back: it is not served good.
TEST_F(Polling, AReadingHeldWhenTheLineFailsIsNotServedGood) {
    source.reading = [](int, std::size_t gate, const std::atomic<bool>*) {
        return gate == 0 ? Reading{Status::GOOD, {1}, "", false, false}
                         : Reading{Status::FAILED, {}, "the port refused", false, true};
    };
    ASSERT_TRUE(poller.Open());
    EXPECT_FALSE(poller.Round(stop));
    const GateState i1 = cache.Panel(5).gates[0];
    EXPECT_EQ(i1.status, Status::SUSPECT);
    EXPECT_FALSE(i1.good.has_value());
    EXPECT_NE(i1.reason.find("not confirmed"), std::string::npos);
}

// Run on the real clock: a port that does not open at first, rounds, and a stop that ends it all.
TEST(PollerRun, OpensAfterRefusalsPollsAndStops) {
    const auto start = std::chrono::steady_clock::now();
    auto now = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    FakeSource source;
    Cache cache(now, {5}, GATES, {});
    WriteQueue writes;
    KeptLog log;
    Poller poller(source, cache, writes, log, {{5}, GATES, {}, 0, 1, 4}, now);
    std::atomic<bool> stop{false};
    source.open_refusals = {"busy", "busy", "busy"};
    source.reading = [&](int, std::size_t, const std::atomic<bool>*) {
        if (source.reads.size() == 3 * GATES.size()) {
            stop = true;
        }
        return Reading{Status::GOOD, {3}, "", false, false};
    };
    poller.Run(stop);
    EXPECT_EQ(source.opens, 4);
    EXPECT_EQ(source.reads.size(), 3 * GATES.size());
    EXPECT_EQ(cache.Counters().rounds, 2u);  // the third was cut short by the stop
    EXPECT_EQ(source.closes, 1);
    EXPECT_FALSE(cache.Counters().line_open);
}

}  // namespace
}  // namespace zorfr::gateway::test
