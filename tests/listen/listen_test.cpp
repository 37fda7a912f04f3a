// listen's decoding of a tapped line: commands framed from either pair (or from both merged), the host's
// retries, and each request judged as the host's own trace would be.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/cli/listen/decoder.h"
#include "tools/cli/listen/listen_report.h"

namespace zorfr::cli::listen {
namespace {

struct Heard {
    double at_ms;
    Side side;
    std::string bytes;
};

// Feeds the pieces in order to one decoder and gathers the requests it finishes along the way. A
// request may still be open after the last piece, so the final flush is needed to get it out.
std::vector<HostRequest> Decode(const std::vector<Heard>& heard, DecoderSettings settings = {}) {
    Decoder decoder(settings);
    std::vector<HostRequest> requests;
    double last = 0;
    for (const Heard& h : heard) {
        for (HostRequest& r : decoder.Feed({h.at_ms, h.side, h.bytes})) {
            requests.push_back(std::move(r));
        }
        last = h.at_ms;
    }
    // Five seconds past the last piece is far beyond the 200 ms reply timeout most tests set, so a
    // request still waiting for an answer is closed as well.
    for (HostRequest& r : decoder.Flush(last + 5000)) {
        requests.push_back(std::move(r));
    }
    return requests;
}

bool Found(const HostRequest& request, judge::Problem problem) {
    for (const judge::Finding& f : request.judgement.findings) {
        if (f.problem == problem) {
            return true;
        }
    }
    return false;
}

constexpr Side H = Side::HOST;
constexpr Side P = Side::PANEL;
constexpr Side M = Side::MERGED;

// One heard exchange and what must come of it. An empty value means that no reading is accepted,
// and a problem left unset is not checked.
struct Case {
    const char* name;
    std::vector<Heard> heard;
    std::string gate;
    std::size_t tries;
    judge::Verdict verdict;
    std::string value;
    std::optional<judge::Problem> problem;
};

class OneRequest : public ::testing::TestWithParam<Case> {};

TEST_P(OneRequest, IsJudgedAsTheHostsTraceWouldBe) {
    const Case& c = GetParam();
    // The timeout matches the 200 ms between the retries in the cases below.
    const std::vector<HostRequest> requests = Decode(c.heard, {.timeout_ms = 200});
    ASSERT_EQ(requests.size(), 1u) << c.name;
    const HostRequest& r = requests.front();
    EXPECT_EQ(r.gate, c.gate);
    EXPECT_EQ(r.tries.size(), c.tries);
    EXPECT_EQ(r.judgement.verdict, c.verdict) << r.judgement.Reason();
    EXPECT_EQ(r.value, c.value);
    if (c.problem) {
        EXPECT_TRUE(Found(r, *c.problem)) << r.judgement.Reason();
    }
}

// The cases cover clean, split, merged, retried, silent, disturbed, echoed and acknowledged
// exchanges. A suspect one yields no value even when a well-formed reply follows the junk or echo.
// The junk literal is split after \x7f because a hex escape would otherwise swallow the digits of
// 034.
INSTANTIATE_TEST_SUITE_P(
    Listen, OneRequest,
    ::testing::Values(
        Case{"clean", {{0, H, "#05TS"}, {12, P, "-015\r"}}, "T1", 1, judge::Verdict::GOOD, "-15 deg", {}},
        Case{"command and reply in pieces", {{0, H, "#05"}, {1, H, "TD"}, {10, P, "18"}, {14, P, "0\r\n"}},
             "T2", 1, judge::Verdict::GOOD, "180 deg", {}},
        Case{"merged, told apart by shape", {{0, M, "#05TD"}, {12, M, "180\r\n"}}, "T2", 1,
             judge::Verdict::GOOD, "180 deg", {}},
        Case{"answered on the second try",
             {{0, H, "#05PS"}, {200, H, "#05PS"}, {215, P, "034\r\n"}}, "P1", 2, judge::Verdict::GOOD,
             "34 PSIA", {}},
        Case{"no answer in four tries",
             {{0, H, "#05PD"}, {200, H, "#05PD"}, {400, H, "#05PD"}, {600, H, "#05PD"}}, "P2", 4,
             judge::Verdict::FAILED, "", judge::Problem::NO_ANSWER},
        Case{"junk before the reply", {{0, H, "#05PO"}, {10, P, "\x7f" "034\r\n"}}, "P3", 1,
             judge::Verdict::SUSPECT, "", judge::Problem::JUNK_BEFORE},
        Case{"echo on the panels' pair", {{0, H, "#05PF"}, {2, P, "#05PF"}, {12, P, "034\r\n"}}, "P4", 1,
             judge::Verdict::SUSPECT, "", judge::Problem::ECHO},
        Case{"echo on a merged port", {{0, M, "#05PF"}, {2, M, "#05PF"}, {12, M, "034\r\n"}}, "P4", 1,
             judge::Verdict::SUSPECT, "", judge::Problem::ECHO},
        Case{"a start acknowledged", {{0, H, "#05R05"}, {12, P, "A05\r\n"}}, "start", 1, judge::Verdict::GOOD,
             "acknowledged", {}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so other
        // characters are replaced: "merged, told apart by shape" becomes
        // "merged__told_apart_by_shape". The cast keeps a negative char from reaching isalnum,
        // where it would be undefined.
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(Listen, AReplyOwedFromAnEarlierRequestMakesTheNextSuspect) {
    // 06 gives up after its four tries; its reply comes into 05's.
    const std::vector<HostRequest> requests =
        Decode({{0, H, "#06TD"}, {200, H, "#06TD"}, {400, H, "#06TD"}, {600, H, "#06TD"}, {800, H, "#05TD"},
                {810, P, "177\r\n"}, {830, P, "180\r\n"}},
               {.timeout_ms = 200});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].judgement.verdict, judge::Verdict::FAILED);
    EXPECT_EQ(requests[1].label, "05T2");
    // Two replies arrive after 05's command, at 810 and 830 ms, and nothing in them names a panel.
    // Either could be the one 06 still owes, so the reading must not count as good.
    EXPECT_NE(requests[1].judgement.verdict, judge::Verdict::GOOD) << requests[1].judgement.Reason();
}

// A merged port's read can hold a command and its whole reply, both at the read's one time.
TEST(Listen, AReplyInTheSameReadAsItsCommandIsItsOwn) {
    const std::vector<HostRequest> requests =
        Decode({{0, M, "#05PD150\r\n"}, {21, M, "#02TD181\r\n"}}, {.timeout_ms = 200});
    // Each read must yield a finished request of its own. With command and reply at the same time
    // the delay is zero, which must not make the reply look like one owed from before.
    ASSERT_EQ(requests.size(), 2u);
    for (const HostRequest& r : requests) {
        EXPECT_TRUE(r.judgement.good() && r.judgement.findings.empty()) << r.label << ": " << r.judgement.Reason();
    }
}

// The horizon is the host's, from its reply timeout (four tries and a second), as zorfr-cli's own would be.
TEST(Listen, AReplyOwedPastTheHostsHorizonIsLost) {
    // With a 200 ms timeout the horizon is 4 x 200 + 1000 = 1800 ms. The command to 05 comes 2100
    // ms after the last try to 06, so the reply at 2710 ms can be taken as 05's own. In the
    // earlier test that gap was just 200 ms.
    const std::vector<HostRequest> requests =
        Decode({{0, H, "#06TD"}, {200, H, "#06TD"}, {400, H, "#06TD"}, {600, H, "#06TD"}, {2700, H, "#05TD"},
                {2710, P, "180\r\n"}},
               {.timeout_ms = 200});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].judgement.good()) << requests[1].judgement.Reason();
}

TEST(Listen, TheHostsTimeoutAndTriesShowInItsRetries) {
    Decoder decoder;
    // Three tries 300 ms apart, the third answered at 612 ms. The different command at 700 ms
    // starts a new request, so its 100 ms distance from the last try must not be taken for a retry
    // interval.
    for (const Heard& h : std::vector<Heard>{{0, H, "#05TD"}, {300, H, "#05TD"}, {600, H, "#05TD"},
                                             {612, P, "180\r\n"}, {700, H, "#05TS"}}) {
        decoder.Feed({h.at_ms, h.side, h.bytes});
    }
    EXPECT_EQ(decoder.EvidentTimeoutMs(), 300.0);
    EXPECT_EQ(decoder.MostTries(), 3);
}

TEST(Listen, ACommandAgainAfterAWholeReplyIsANewRequest) {
    const std::vector<HostRequest> requests =
        Decode({{0, H, "#05TD"}, {12, P, "180\r\n"}, {40, H, "#05TD"}, {52, P, "181\r\n"}});
    // The reply ending in CR LF completes the first request at 12 ms. Were the same command at 40
    // ms counted as a retry, there would be one request with two tries and one of the readings
    // would be lost.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].value, "180 deg");
    EXPECT_EQ(requests[1].value, "181 deg");
}

TEST(Listen, BytesFromTheHostThatMakeNoCommandAreCounted) {
    Decoder decoder;
    // The start of a command may be split between reads, so "#0" cannot be judged yet. The next
    // read makes it "#05Q", which is no command and joins "zz" as junk, while "#05TS" after it is
    // recognised and left out.
    decoder.Feed({0, H, "zz#0"});
    decoder.Feed({1, H, "5Q#05TS"});
    std::string junk;
    // Joined in order, so the test does not depend on how the junk was divided into entries.
    for (const HostJunk& j : decoder.HostJunkSeen()) {
        junk += j.bytes;
    }
    EXPECT_EQ(junk, "zz#05Q");
}

TEST(Listen, ARequestIsShownAtTheTimeItBegan) {
    // The start is found by going back from the present. The cases stay within a second (314 - 250
    // = 64 ms), borrow through midnight into the previous year, and go back a day from 1 March to
    // 29 February in a leap year.
    const struct {
        tools::WallTime now;
        double ms;
        tools::WallTime began;
    } cases[] = {
        {{2027, 1, 3, 9, 51, 0, 314, 60}, 250, {2027, 1, 3, 9, 51, 0, 64, 60}},
        {{2027, 1, 1, 0, 0, 0, 100, 0}, 1100, {2026, 12, 31, 23, 59, 59, 0, 0}},
        {{2028, 3, 1, 0, 0, 1, 0, 0}, 86400000, {2028, 2, 29, 0, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        const tools::WallTime t = Before(c.now, c.ms);
        EXPECT_EQ(std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond),
                  std::make_tuple(c.began.year, c.began.month, c.began.day, c.began.hour, c.began.minute,
                                  c.began.second, c.began.millisecond));
        // The offset is carried over unchanged; the subtraction works on local time.
        EXPECT_EQ(t.utc_offset_minutes, c.now.utc_offset_minutes);
    }
}

// A try the host retried counts in the summary in its own words, though the retry saved the reading.
TEST(ListenTally, CountsTheTriesTheHostRetried) {
    // A null first reply means there is no second try, while an empty one means the first try met
    // silence and was repeated. The two must stay distinct.
    const struct {
        const char* first_reply;  // to the first try; a clean reply to the second follows
        const char* problem;      // none: nothing counted
    } cases[] = {
        {"", "no answer"},
        {"18", "incomplete"},
        {nullptr, nullptr},  // one try, answered
    };
    for (const auto& c : cases) {
        std::vector<Heard> heard{{0, H, "#05TD"}};
        if (c.first_reply != nullptr) {
            if (*c.first_reply != '\0') {
                heard.push_back({12, P, c.first_reply});
            }
            heard.push_back({200, H, "#05TD"});
        }
        // The last entry is the latest command here, so the clean reply comes 12 ms after it: at
        // 212 ms with a retry, at 12 ms without.
        heard.push_back({heard.back().at_ms + 12, P, "180\r\n"});
        Tally tally;
        for (HostRequest& r : Decode(heard, {.timeout_ms = 200})) {
            EXPECT_EQ(r.judgement.verdict, judge::Verdict::GOOD) << c.problem;
            tally.Add(r);
        }
        // The verdict above is good in each case, yet the failed first try must still be counted
        // once under its own problem.
        const std::map<std::string, int> expected =
            c.problem ? std::map<std::string, int>{{c.problem, 1}} : std::map<std::string, int>{};
        EXPECT_EQ(tally.problems(), expected) << (c.problem ? c.problem : "clean");
    }
}

// Thirty panels give more rows than a window of 40 columns and 20 rows can show, and the heading
// alone is 45 characters long. The table has to shorten both ways and say that rows were left out.
TEST(ListenTable, FitsTheWindow) {
    Tally tally;
    for (int panel = 1; panel <= 30; ++panel) {
        // Addresses have two digits, so panel 7 is sent as 07.
        const std::string digits = (panel < 10 ? "0" : "") + std::to_string(panel);
        for (HostRequest& r : Decode({{0, H, "#" + digits + "TD"}, {12, P, "180\r\n"}})) {
            tally.Add(r);
        }
    }
    const std::string table = ListenTable(tally, "listening on COM7 (both directions), 9600 8E1", {40, 20});
    int lines = 0;
    std::size_t start = 0;
    for (std::size_t end = table.find('\n'); end != std::string::npos; end = table.find('\n', start)) {
        EXPECT_LE(end - start, 40u) << table.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    // One row less than the window's 20. The loop counts newlines, so text after the last one
    // would be neither counted nor measured.
    EXPECT_LE(lines, 19);
    EXPECT_NE(table.find("more rows"), std::string::npos);
}

}  // namespace
}  // namespace zorfr::cli::listen
