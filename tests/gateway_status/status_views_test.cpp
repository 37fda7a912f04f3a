// The snapshot and its views: what a gate shows (its last good value beside a later verdict, the meaning
// of a code, the reading's wall-clock time), the JSON, the metrics, the page's escaping, and the HTTP
// answers for each path, method and address.
#include <gtest/gtest.h>

#include "tools/gateway/core/cache.h"
#include "tools/gateway/core/status_http.h"
#include "tools/gateway/core/status_json.h"
#include "tools/gateway/core/status_metrics.h"
#include "tools/gateway/core/status_page.h"

namespace zorfr::gateway {
namespace {

// The wall-clock moment given to each snapshot. The cache and board run on a separate clock, now,
// and the times shown are worked out from the two.
constexpr int64_t WALL = 1798969267000;  // 2027-01-03T09:41:07.000Z

// The cache holds the latest readings and the board the history, both on the same hand-moved
// clock, and TakeSnapshot joins them into what the JSON, metrics and page are made from. The
// members' order matters: the cache is built from gates, so gates must be declared first. The
// order of gates is also the index order the JSON test relies on: I3 is 0 and S1 is 3.
struct Views : testing::Test {
    int64_t now = 50000;
    std::vector<std::size_t> gates{*FindGate("I3"), *FindGate("T1"), *FindGate("A1"), *FindGate("S1")};
    Cache cache{[this] { return now; }, {5, 6}, gates, {}};
    StatusBoard board{[this] { return now; }};

    // The wall time stays at WALL however far now has moved, so a reading 4 s old shows as WALL -
    // 4000.
    StatusSnapshot Snap() { return TakeSnapshot(cache, board, {"1.2.3", {5, 6}, gates}, WALL); }
    // Returns a reference into the snapshot, so the caller must keep the snapshot in a variable
    // for as long as it uses the gate. An address that is not there throws, which fails the test
    // with its name.
    static const GateView& Gate(const StatusSnapshot& s, const std::string& address) {
        for (const PanelView& p : s.panels) {
            for (const GateView& g : p.gates) {
                if (g.address == address) {
                    return g;
                }
            }
        }
        throw std::runtime_error("no gate " + address);
    }
};

TEST_F(Views, AGateShowsItsLastGoodValueBesideALaterVerdict) {
    // Good at 50000, suspect at 54000, snapshot at 55000. The value's age counts from the good
    // reading, 5000 ms, while read_at follows the later one, 1000 ms before the snapshot.
    cache.Store(5, *FindGate("T1"), {Status::GOOD, {-15}, "", false, false});
    now += 4000;
    cache.Store(5, *FindGate("T1"), {Status::SUSPECT, {99}, "5 bytes that answer nothing asked", false, false});
    now += 1000;
    const StatusSnapshot s = Snap();
    const GateView& g = Gate(s, "05T1");
    // The suspect reading's 99 must not replace the last good -15; its verdict and reason do
    // replace the earlier ones.
    EXPECT_EQ(g.values, std::vector<int>{-15});
    EXPECT_EQ(g.status, Status::SUSPECT);
    EXPECT_EQ(g.reason, "5 bytes that answer nothing asked");
    EXPECT_EQ(g.unit, "deg");
    EXPECT_EQ(*g.age_ms, 5000);
    EXPECT_EQ(*g.good_at_ms, WALL - 5000);
    EXPECT_EQ(*g.read_at_ms, WALL - 1000);
}

TEST_F(Views, AGateNeverReadHasNoValueAgeOrTime) {
    const StatusSnapshot s = Snap();
    const GateView& g = Gate(s, "06I3");
    EXPECT_TRUE(g.values.empty());
    EXPECT_FALSE(g.age_ms || g.read_at_ms || g.good_at_ms);
    const nlohmann::ordered_json json = GateJson(g);
    // Null rather than 0, so a reader cannot take a missing value for a measured zero. The metrics
    // do the same by leaving the series out.
    EXPECT_TRUE(json["value"].is_null() && json["age_ms"].is_null() && json["read_at"].is_null());
    EXPECT_EQ(json["verdict"], "not read yet");
    EXPECT_EQ(MetricsText(s).find("zorfr_gateway_gate_age_seconds{panel=\"06\""), std::string::npos);
}

TEST(ValueMeaning, SaysWhatTheValueMeans) {
    // In the A gates a 0 bit means active and the lowest bit is point 1: 111010 has zeros in
    // places 1 and 3. A4 holds 01, whose zero is in place 2. A code outside the known ones is
    // shown by number instead of being dropped, and a plain measurement such as T2 has no meaning
    // text.
    const struct {
        const char* gate;
        std::vector<int> values;
        std::string meaning;
    } cases[] = {
        {"I3", {1}, "running"},
        {"I3", {2}, "delay-recycle"},
        {"I3", {7}, "unknown code 7"},
        {"I5", {0}, "normal"},
        {"A1", {0b111010}, "points 1, 3 active"},
        {"A1", {0b111111}, "no point active"},
        {"A4", {0b01}, "point 2 active"},  // the page keeps two positions
        {"T2", {177}, ""},
        {"S1", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
        {"I3", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueMeaning(*FindGate(c.gate), c.values), c.meaning) << c.gate;
    }
    EXPECT_EQ(ValueUnit(*FindGate("P1")), "PSIA");
    EXPECT_EQ(ValueUnit(*FindGate("I3")), "");
    EXPECT_EQ(ValueUnit(*FindGate("A1")), "");
}

TEST(UtcText, CountsDaysAsTheCalendarDoes) {
    EXPECT_EQ(UtcText(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(UtcText(WALL + 250), "2027-01-03T09:41:07.250Z");
    // The last millisecond of a leap day: midnight of 29 February 2024 plus 86,399,999 ms.
    EXPECT_EQ(UtcText(1709164800000 + 86399999), "2024-02-29T23:59:59.999Z");
    // Times before 1970 must round down to the day before. Division that cuts toward zero would
    // put -1 on 1 January 1970.
    EXPECT_EQ(UtcText(-1), "1969-12-31T23:59:59.999Z");
}

TEST_F(Views, TheJsonHoldsTheLineAndEachPanel) {
    cache.Store(5, *FindGate("I3"), {Status::GOOD, {1}, "", false, false});
    // Nine values, the whole set-point block, with a negative one at the end.
    cache.Store(5, *FindGate("S1"), {Status::GOOD, {120, 0, 0, 0, 0, 0, 0, 0, -5}, "", false, false});
    cache.RoundDone(412);
    cache.SetLineOpen(true);
    // The readings stored in the cache fill the panels; the exchange list comes from the board, so
    // it needs its own record.
    board.Record(5, *FindGate("I3"), {Status::GOOD, {1}, "", false, false}, "sent #05I\\r, got ...");
    const nlohmann::ordered_json json = StatusJson(Snap());
    EXPECT_EQ(json["version"], "1.2.3");
    EXPECT_EQ(json["time"], "2027-01-03T09:41:07.000Z");
    EXPECT_EQ(json["line"]["round_ms"], 412);
    // A kind with no faults is still present, with 0.
    EXPECT_EQ(json["line"]["faults_last_hour"]["no_answer"], 0);
    // Panel 6 is listed although nothing was read from it.
    ASSERT_EQ(json["panels"].size(), 2u);
    EXPECT_EQ(json["panels"][0]["panel"], "05");
    EXPECT_EQ(json["panels"][0]["gates"][0]["meaning"], "running");
    EXPECT_EQ(json["panels"][0]["gates"][3]["value"].size(), SETPOINT_COUNT);
    EXPECT_EQ(json["exchanges"][0]["gate"], "05I3");
}

TEST_F(Views, MetricsLabelEachGateAndCountFaultsByKind) {
    cache.Store(5, *FindGate("T1"), {Status::GOOD, {-15}, "", false, false});
    // The flag before the last is no_answer, which puts this failure under its own kind.
    board.Record(6, *FindGate("T1"), {Status::FAILED, {}, "no answer", true, false}, "");
    const std::string text = MetricsText(Snap());
    // The line end is part of most of the wanted text, so a value of 1 cannot match the start of
    // 10. The line was not reported open in this test, hence zorfr_gateway_line_open 0.
    for (const char* line : {"zorfr_gateway_gate_status{panel=\"05\",gate=\"T1\"} 1\n",
                             "zorfr_gateway_gate_value{panel=\"05\",gate=\"T1\"} -15\n",
                             "zorfr_gateway_gate_age_seconds{panel=\"05\",gate=\"T1\"} 0\n",
                             "zorfr_gateway_faults_total{kind=\"no_answer\"} 1\n",
                             "# TYPE zorfr_gateway_rounds_total counter\n", "zorfr_gateway_line_open 0\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("zorfr_gateway_gate_value{panel=\"05\",gate=\"S1\"}"), std::string::npos);
}

TEST_F(Views, ThePageEscapesWhatTheLineAndTheJudgeSay) {
    // Markup comes in by two ways, the reason of a reading in the cache and the text of an
    // exchange on the board, and both must be escaped.
    cache.Store(5, *FindGate("T1"), {Status::SUSPECT, {}, "got <script>alert(1)</script> & \"more\"", false, false});
    board.Record(5, *FindGate("T1"), {Status::SUSPECT, {}, "", false, false}, "got <b>");
    const std::string page = StatusPage(Snap());
    // Searches for the injected call and not for a bare script tag, because the page has a script
    // of its own.
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("got <b>"), std::string::npos);
    EXPECT_NE(page.find("got &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;more&quot;"), std::string::npos);
    EXPECT_NE(page.find("<tr id=\"g05T1\" class=\"s-suspect\">"), std::string::npos);
    // The part the script fetches is the page's main element, the same markup.
    EXPECT_NE(page.find(StatusPagePart(Snap())), std::string::npos);
}

TEST(AgeText, ReadsAsAPersonSaysIt) {
    // Units are cut, not rounded: 12500 ms is 12 s and 119999 ms is 119 s. An age below zero shows
    // as 0 ms.
    const std::pair<int64_t, const char*> cases[] = {
        {-5, "0 ms"}, {850, "850 ms"}, {12500, "12 s"}, {119999, "119 s"}, {240000, "4 min"}, {3 * 3600000, "3 h"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(AgeText(ms), text) << ms;
    }
}

TEST_F(Views, HttpAnswersByPathMethodAndAddress) {
    const std::vector<AllowRule> local{{IpAddress::V4(0x7F000000), 96 + 8}};
    const IpAddress here = IpAddress::V4(0x7F000001);
    const IpAddress there = IpAddress::V4(0x0A000001);
    int snapshots = 0;
    // Counts its calls, so the test can tell which requests cost a snapshot.
    const auto snap = [&] {
        ++snapshots;
        return Snap();
    };
    // The client's address is optional: with a list in force, a request whose address is not known
    // gets 403, like one from outside the list.
    const struct {
        const char* method;
        const char* path;
        const char* query;
        std::optional<IpAddress> client;
        int status;
        const char* type;
    } cases[] = {
        {"GET", "/", "", here, 200, "text/html; charset=utf-8"},
        {"HEAD", "/", "", here, 200, "text/html; charset=utf-8"},
        {"GET", "/", "part=status", here, 200, "text/html; charset=utf-8"},
        {"GET", "/api/status", "", here, 200, "application/json"},
        {"GET", "/metrics", "", here, 200, "text/plain; version=0.0.4; charset=utf-8"},
        {"POST", "/api/status", "", here, 405, "text/plain; charset=utf-8"},
        {"PUT", "/", "", here, 405, "text/plain; charset=utf-8"},
        {"GET", "/../etc", "", here, 404, "text/plain; charset=utf-8"},
        {"GET", "/", "", there, 403, "text/plain; charset=utf-8"},
        {"GET", "/metrics", "", std::nullopt, 403, "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) {
        const HttpAnswer a = AnswerHttp({c.method, c.path, c.query, c.client}, local, snap);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(a.type, c.type) << c.method << " " << c.path;
        // HTTP requires a 405 answer to name the methods allowed, so the field is filled there and
        // empty for the other answers.
        EXPECT_EQ(a.allow.empty(), c.status != 405) << c.method << " " << c.path;
    }
    // One for each of the five answers with status 200, HEAD included. The check stands ahead of
    // the calls below, which add to the count.
    EXPECT_EQ(snapshots, 5);  // refusals take none
    // The part is a fragment the page's script fetches, so it must not bring a whole document.
    EXPECT_EQ(AnswerHttp({"GET", "/", "part=status", here}, local, snap).body.find("<html"), std::string::npos);
    EXPECT_EQ(AnswerHttp({"GET", "/", "", there}, {}, snap).status, 200);  // no list: anyone
}

}  // namespace
}  // namespace zorfr::gateway
