// The judgement of a reading from its trace: tables of what the line brought, and what the reading is worth.
#include "tools/judge/judge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/host_codes.h"
#include "tests/support/line_script.h"
#include "tools/judge/stream.h"
#include "tools/trace/line_event.h"

namespace zorfr::judge {
namespace {

using zorfr::test::Request;
using zorfr::test::Script;
using zorfr::test::Try;

using zorfr::test::FAILED, zorfr::test::OK, zorfr::test::REJECTED;

struct FitCase {
    const char* command;
    std::string reply;
    Fit fit;
    std::size_t at;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.command << " " << testing::PrintToString(c.reply.substr(0, 24));
}

class ReplyFit : public testing::TestWithParam<FitCase> {};

TEST_P(ReplyFit, ClassifiesTheReplyByThePanelsAlphabet) {
    const FitCase& c = GetParam();
    const std::optional<ReplyShape> shape = ShapeOf(c.command);
    ASSERT_TRUE(shape);
    const FitResult fit = Classify(*shape, c.reply);
    EXPECT_EQ(fit.fit, c.fit);
    EXPECT_EQ(fit.at, c.at);
}

std::string Shifted(const std::string& screen, const std::string& junk) {
    return (junk + screen).substr(0, screen.size());
}

std::string WithByte(std::string text, std::size_t at, char c) {
    text[at] = c;
    return text;
}

const std::string SETPOINTS =
    zorfr::test::SetpointScreen({"120", "45", "-5", "1200", "30", "7", "99", "60", "45"});
const std::string ANNUNCIATORS = zorfr::test::AnnunciatorScreen("*-*---");

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReplyFit,
    testing::Values(
        FitCase{"#01I", "090RRRN340\r\n", Fit::WELL_FORMED, 0},
        FitCase{"#01I", "100ADAC000\r\n", Fit::WELL_FORMED, 0},
        FitCase{"#01I", "090XRRN340\r\n", Fit::BAD_CHARACTER, 3},  // no slide valve mode X
        FitCase{"#01I", "090RRRN340\r\r", Fit::WRONG_TERMINATOR, 11},
        FitCase{"#01I", "?090RRRN340\r", Fit::JUNK_BEFORE, 1}, FitCase{"#01I", "090RRR", Fit::INCOMPLETE, 6},
        FitCase{"#01PS", "034\r\n", Fit::WELL_FORMED, 0}, FitCase{"#01A", "03\r\n\n", Fit::BAD_CHARACTER, 2},
        FitCase{"#01TD", "\xB0\xB3\xB4\x8D\n", Fit::BAD_CHARACTER, 0},  // high bits: wrong settings
        FitCase{"#01TS", "-012\r", Fit::WELL_FORMED, 0}, FitCase{"#01TS", "+180\r", Fit::WELL_FORMED, 0},
        FitCase{"#01TS", "180\r\n", Fit::BAD_CHARACTER, 0},  // the suction temperature has a sign
        FitCase{"#01R01", "A01\r\n", Fit::WELL_FORMED, 0}, FitCase{"#01S01", "N01\r\n", Fit::WELL_FORMED, 0},
        FitCase{"#01R01", "A02\r\n", Fit::BAD_FIELD, 1},  // another panel's acknowledgement
        FitCase{"#01DS", SETPOINTS, Fit::WELL_FORMED, 0},
        FitCase{"#01DS", WithByte(SETPOINTS, 184, ' '), Fit::WELL_FORMED, 0},
        FitCase{"#01DS", zorfr::test::SetpointScreen({"120", "45", "-5", "    "}), Fit::BAD_FIELD, 184},
        FitCase{"#01DS", WithByte(SETPOINTS, 60, 'X'), Fit::BAD_FIELD, 59},
        FitCase{"#01DS", Shifted(SETPOINTS, "?"), Fit::JUNK_BEFORE, 1},
        FitCase{"#01DA1", ANNUNCIATORS, Fit::WELL_FORMED, 0},
        FitCase{"#01DA2", ANNUNCIATORS, Fit::OTHER_SCREEN, 0},  // its heading says page 1
        FitCase{"#01DS", ANNUNCIATORS, Fit::OTHER_SCREEN, 0},
        FitCase{"#01DA1", SETPOINTS, Fit::OTHER_SCREEN, 0},
        FitCase{"#06DA1", zorfr::test::AnnunciatorScreen("*-*---", 1, "01"), Fit::OTHER_SCREEN, 30},
        // A screen cut short at a row's end, and the next one's first rows behind it.
        FitCase{"#01DA1", ANNUNCIATORS.substr(0, 168) + ANNUNCIATORS.substr(0, 168), Fit::OTHER_SCREEN, 168},
        FitCase{"#01DA1", WithByte(ANNUNCIATORS, 40, 'X'), Fit::WRONG_TERMINATOR, 40},
        FitCase{"#01DA1", WithByte(ANNUNCIATORS, 200, '\x07'), Fit::BAD_CHARACTER, 200}));

TEST(ReplyShapes, OnlyThePanelsCommandsHaveOne) {
    for (const char* command : {"#01DA ", "#01X", "#1I", "01I", "#01DA5", "#01PX", "#01R0"}) {
        EXPECT_FALSE(ShapeOf(command)) << command;
    }
    EXPECT_EQ(ShapeOf("#05I")->length, 12u);
    EXPECT_EQ(ShapeOf("#05DS")->length, 336u);
    EXPECT_EQ(ShapeOf("#05S05")->panel, "05");
}

TEST(Tokens, CutTheStreamIntoRepliesAndWhatLiesBetween) {
    const ReplyShape value = *ShapeOf("#01PS");
    const std::vector<Token> tokens = Tokenize("?~034\r\n12\r\n034\r\n03", {value});
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].kind, TokenKind::JUNK);
    EXPECT_EQ(tokens[0].end, 2u);
    EXPECT_EQ(tokens[1].kind, TokenKind::REPLY);
    EXPECT_EQ(tokens[2].kind, TokenKind::JUNK);  // two digits are no value reply
    EXPECT_EQ(tokens[3].kind, TokenKind::REPLY);
    EXPECT_EQ(tokens[4].kind, TokenKind::PARTIAL);
}

using Arrivals = std::vector<std::pair<double, std::string>>;

struct Case {
    Case(const char* case_name, const char* command_bytes, std::vector<Try> attempts, int32_t driver_result,
         std::vector<bool> values_stored, Verdict expected, std::optional<Problem> first,
         std::string in_reason, int answered, Arrivals came_after = {}, bool quiet = false)
        : name(case_name),
          command(command_bytes),
          tries(std::move(attempts)),
          result(driver_result),
          stored(std::move(values_stored)),
          verdict(expected),
          reason(first),
          words(std::move(in_reason)),
          answered_on(answered),
          after(std::move(came_after)),
          settled(quiet) {}

    const char* name;
    const char* command;
    std::vector<Try> tries;
    int32_t result;
    std::vector<bool> stored;
    Verdict verdict;
    std::optional<Problem> reason;  // the first finding; none: no finding at all
    std::string words;              // in the reason
    int answered_on;
    Arrivals after;
    bool settled;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class OneRequest : public testing::TestWithParam<Case> {};

TEST_P(OneRequest, IsJudgedFromItsTrace) {
    const Case& c = GetParam();
    trace::RequestTrace request = Request({"01G1", c.command, c.tries});
    for (const auto& [ms, bytes] : c.after) {
        zorfr::test::After(request, ms, bytes);
    }
    if (c.settled) {
        zorfr::test::Settle(request);
    }
    LineJudge judge;
    const Judgement j = judge.Judge(request, {c.result, c.stored});
    EXPECT_EQ(VerdictName(j.verdict), VerdictName(c.verdict)) << j.Reason();
    EXPECT_EQ(j.answered_on, c.answered_on);
    if (!c.reason) {
        EXPECT_TRUE(j.findings.empty()) << j.Reason();
        return;
    }
    ASSERT_FALSE(j.findings.empty());
    EXPECT_EQ(static_cast<int>(j.findings.front().problem), static_cast<int>(*c.reason)) << j.Reason();
    EXPECT_NE(j.Reason().find(c.words), std::string::npos) << j.Reason();
    EXPECT_FALSE(j.findings.front().check.empty());
}

const std::string STATUS = "090RRRN340\r\n";

INSTANTIATE_TEST_SUITE_P(
    Readings, OneRequest,
    testing::Values(
        Case{"first_try", "#01PS", {{"034\r\n"}}, OK, {true}, Verdict::GOOD, {}, "", 1},
        Case{"status", "#01I", {{STATUS}}, OK, {true}, Verdict::GOOD, {}, "", 1},
        Case{"after_silence", "#01PS", {{""}, {"034\r\n"}}, OK, {true}, Verdict::GOOD, {}, "", 2},
        Case{"after_a_short_reply", "#01PS", {{"03"}, {"034\r\n"}}, OK, {true}, Verdict::GOOD, {}, "", 2},
        Case{"silent",
             "#01PS",
             {{""}, {""}, {""}, {""}},
             FAILED,
             {},
             Verdict::FAILED,
             Problem::NO_ANSWER,
             "no answer (4 tries)",
             0},
        // Replies of its shape long after its tries: the panel may be that late, so no wiring hint.
        Case{"silent_then_replies_past_the_horizon",
             "#01PS",
             {{""}, {""}, {""}, {""}},
             FAILED,
             {},
             Verdict::FAILED,
             Problem::NO_ANSWER,
             "no answer (4 tries); 2 replies like its own came after them, later than the late horizon",
             0,
             {{9000, "034\r\n034\r\n"}},
             true},
        Case{"always_short",
             "#01TD",
             {{"03"}, {"034"}, {"03"}, {"0"}},
             FAILED,
             {},
             Verdict::FAILED,
             Problem::INCOMPLETE,
             "incomplete reply (3 of 5 bytes)",
             0},
        Case{"junk_cut_by_the_count",
             "#01PS",
             {{"?034\r"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::JUNK_BEFORE,
             "junk before the reply (1 byte)",
             1},
        Case{"junk_and_its_reply_after",
             "#01PS",
             {{"?~%&@"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::JUNK_BEFORE,
             "junk before the reply (7 bytes)",
             1,
             {{5, "!$034\r\n"}},
             true},
        Case{"echo",
             "#01PS",
             {{"#01PS"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::ECHO,
             "the command's own bytes came back before the reply (echo)",
             1,
             {{1, "034\r\n"}},
             true},
        Case{"junk_alone",
             "#01PS",
             {{"?~%&@"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::BAD_CHARACTERS,
             "'?'",
             1},
        Case{"junk_that_decodes",
             "#01PS",
             {{"9034\r"}},
             OK,
             {true},
             Verdict::SUSPECT,
             Problem::JUNK_BEFORE,
             "junk before the reply (1 byte)",
             1},
        Case{"wrong_terminator",
             "#01PS",
             {{"034\r\r"}},
             OK,
             {true},
             Verdict::SUSPECT,
             Problem::WRONG_TERMINATOR,
             "byte 5",
             1},
        Case{"wrong_baud",
             "#01TD",
             {{"\xB0\xB3\xB4\x8D\n"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::BAD_CHARACTERS,
             "high bit set",
             1},
        Case{"not_understood",
             "#01PS",
             {{"034\r\n"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::NOT_UNDERSTOOD,
             "reply not understood",
             1},
        Case{"tail_of_a_split_reply",
             "#01PS",
             {{"03"}, {"4\r\n03"}},
             OK,
             {false},
             Verdict::SUSPECT,
             Problem::EARLIER_TAIL,
             "the rest of an earlier reply in front of this one (3 bytes)",
             2},
        Case{"late_reply_landing",
             "#01PS",
             {{""}, {"034\r\n", 500}},
             OK,
             {true},
             Verdict::GOOD,
             Problem::LATE,
             "after 1500 ms, the reply timeout is 1000 ms",
             2,
             {{1000, "034\r\n"}},
             true},
        Case{"late_reply_purged",
             "#01PS",
             {{""}, {"034\r\n", 12, "034\r\n"}},
             OK,
             {true},
             Verdict::GOOD,
             Problem::LATE,
             "the panel answers late",
             2},
        Case{"late_beyond_the_request",
             "#01PS",
             {{""}, {""}, {""}, {""}},
             FAILED,
             {},
             Verdict::FAILED,
             Problem::LATE,
             "after 4",
             0,
             {{200, "034\r\n"}},
             true},
        Case{"start", "#01R01", {{"A01\r\n"}}, OK, {}, Verdict::GOOD, {}, "", 1},
        Case{"start_refused", "#01R01", {{"N01\r\n"}}, REJECTED, {}, Verdict::REJECTED, {}, "", 1},
        Case{"start_refused_with_junk",
             "#01R01",
             {{"?A01\r"}},
             REJECTED,
             {},
             Verdict::SUSPECT,
             Problem::UNCLEAR_REFUSAL,
             "junk before the reply",
             1},
        Case{"start_acknowledged_by_another",
             "#01R01",
             {{"A02\r\n"}},
             OK,
             {},
             Verdict::SUSPECT,
             Problem::BAD_FIELD,
             "start/stop reply",
             1},
        Case{"setpoints", "#01DS", {{SETPOINTS}}, OK, std::vector<bool>(9, true), Verdict::GOOD, {}, "", 1},
        // One junk byte shifts the screen: the driver reads the digits of the labels as set points.
        Case{"setpoints_shifted",
             "#01DS",
             {{Shifted(SETPOINTS, "?")}},
             OK,
             std::vector<bool>(9, true),
             Verdict::SUSPECT,
             Problem::JUNK_BEFORE,
             "junk before the reply (1 byte)",
             1},
        Case{"setpoints_partly_understood",
             "#01DS",
             {{SETPOINTS}},
             OK,
             {true, true, true, false, true, true, false, true, true},
             Verdict::SUSPECT,
             Problem::NOT_UNDERSTOOD,
             "values 4, 7 not understood",
             1},
        Case{"annunciators", "#01DA1", {{ANNUNCIATORS}}, OK, {true}, Verdict::GOOD, {}, "", 1},
        // Cut short at a row's end, then read whole: no rest of it ever came.
        Case{"annunciators_after_a_short_screen",
             "#01DA1",
             {{ANNUNCIATORS.substr(0, 168)}, {ANNUNCIATORS}},
             OK,
             {true},
             Verdict::GOOD,
             {},
             "",
             2},
        Case{"another_pages_screen",
             "#01DA1",
             {{zorfr::test::AnnunciatorScreen("*-*---", 3)}},
             OK,
             {true},
             Verdict::SUSPECT,
             Problem::OTHER_SCREEN,
             "annunciator page 3",
             1},
        Case{"no_panel_command",
             "#01DA ",
             {{"034\r\n"}},
             OK,
             {true},
             Verdict::SUSPECT,
             Problem::UNKNOWN_COMMAND,
             "cannot be checked",
             1}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(Judgement, SaysWhichAttemptAnsweredAndWhyTheOthersDidNot) {
    LineJudge judge;
    Judgement j = judge.Judge(Request({"01P1", "#01PS", {{""}, {"03"}, {"034\r\n", 12.5}}}), {OK, {true}});
    EXPECT_EQ(j.Summary(),
              "answered on attempt 3 of 4 after 12.5 ms (attempt 1: no answer, attempt 2: incomplete (2 of 5 "
              "bytes))");
    ASSERT_EQ(j.attempts.size(), 3u);
    EXPECT_EQ(j.attempts[1].outcome, AttemptOutcome::SHORT);
    EXPECT_EQ(j.timeout_ms, 1000u);

    judge = LineJudge();  // on a line where nothing may still come
    trace::RequestTrace late = Request({"01P1", "#01PS", {{""}, {"034\r\n", 500}}, 6000});
    zorfr::test::After(late, 1000, "034\r\n");
    zorfr::test::Settle(late);
    j = judge.Judge(late, {OK, {true}});
    EXPECT_EQ(j.reply_to, 1);
    EXPECT_EQ(j.Summary(),
              "answered on attempt 2 of 4 with attempt 1's reply, 1500.0 ms after it was sent (attempt 1: no "
              "answer)");
    ASSERT_FALSE(j.findings.empty());
    EXPECT_EQ(j.findings.front().check, "raise --timeout to 1700 ms or more");

    // A panel seen late that fails later is late again: no wiring hint.
    j = judge.Judge(Request({"01P1", "#01PS", {{""}, {""}, {""}, {""}}, 8000}), {FAILED, {}});
    EXPECT_EQ(j.Summary(),
              "no answer within its 4 tries: the panel answers late (after 1500 ms earlier in this run, the "
              "reply timeout is 1000 ms)");
    EXPECT_EQ(j.findings.front().check, "raise --timeout to 1700 ms or more");

    j = LineJudge().Judge(Request({"01P1", "#01PS", {{""}, {""}, {""}, {""}}}), {FAILED, {}});
    EXPECT_EQ(j.Summary(), "no answer (4 tries)");
}

TEST(Judgement, AStopIsAnInterruptionNeverAResult) {
    trace::RequestTrace request = Request({"01P1", "#01PS", {{""}}});
    request.stopped = true;
    LineJudge judge;
    const Judgement j = judge.Judge(request, {FAILED, {}});
    EXPECT_EQ(j.verdict, Verdict::INTERRUPTED);
    EXPECT_EQ(j.Reason(), "interrupted");
}

// The driver's word alone never makes a reading good: a reply read for a command that never went out, or
// none at all, is not this request's.
TEST(Judgement, DoneWithoutAReplyToItsOwnCommandIsSuspect) {
    trace::RequestTrace unsent = Request({"01P1", "#01PS", {{"034\r\n"}}});
    unsent.attempts[0].sent = false;
    trace::RequestTrace silent = Request({"01P1", "#01PS", {}});
    for (const trace::RequestTrace& request : {unsent, silent}) {
        LineJudge judge;
        const Judgement j = judge.Judge(request, {OK, {true}});
        EXPECT_EQ(j.verdict, Verdict::SUSPECT);
        ASSERT_FALSE(j.findings.empty());
        EXPECT_EQ(j.findings.front().problem, Problem::NO_REPLY_TAKEN);
    }
}

TEST(Judgement, LineErrorsAndUnaskedBytesAreNoted) {
    trace::RequestTrace request = Request({"01P1", "#01PS", {{"034\r\n", 10, "\x05\xFF"}}});
    request.attempts[0].purge.line_errors = trace::LINE_FRAMING | trace::LINE_PARITY;
    LineJudge judge;
    const Judgement j = judge.Judge(request, {OK, {true}});
    EXPECT_EQ(j.verdict, Verdict::GOOD);  // the reply itself is well-formed
    ASSERT_EQ(j.findings.size(), 2u);
    EXPECT_EQ(j.findings[0].what, "the port reported line errors: framing, parity");
    EXPECT_EQ(j.findings[1].problem, Problem::UNASKED);
}

// A panel that answers one command at a time answers the retries behind a late reply later still: the first
// late reply says how late the panel is.
TEST(Judgement, TheFirstLateReplySaysHowLateThePanelIs) {
    trace::RequestTrace request = Request({"01P1", "#01PS", {{""}, {""}, {"034\r\n", 10}}});
    zorfr::test::After(request, 1500, "034\r\n");
    zorfr::test::After(request, 3000, "034\r\n");
    zorfr::test::Settle(request);
    LineJudge judge;
    const Judgement j = judge.Judge(request, {OK, {true}});
    EXPECT_EQ(j.verdict, Verdict::GOOD) << j.Reason();
    EXPECT_EQ(j.reply_to, 1);
    ASSERT_TRUE(j.late_ms);
    EXPECT_EQ(j.late_ms, j.reply_ms);  // the reply taken is the first command's, late
}

// Each piece came within the timeout, the whole reply after it: good, and said.
TEST(Judgement, AReplyInPiecesPastTheTimeoutIsGoodWithANote) {
    trace::RequestTrace request = Request({"01P1", "#01PS", {{"034\r\n"}}});
    trace::Attempt& a = request.attempts[0];
    trace::ReadRecord rest = a.reads[0];
    a.reads[0].bytes = "03";
    a.reads[0].end_ms = a.sent_ms + 1000;
    rest.asked = 3;
    rest.bytes = "4\r\n";
    rest.start_ms = a.reads[0].end_ms;
    rest.end_ms = rest.start_ms + 114;
    a.reads.push_back(rest);
    LineJudge judge;
    const Judgement j = judge.Judge(request, {OK, {true}});
    EXPECT_EQ(j.verdict, Verdict::GOOD) << j.Reason();
    ASSERT_EQ(j.findings.size(), 1u);
    EXPECT_EQ(j.findings[0].problem, Problem::PIECES);
    EXPECT_EQ(j.findings[0].what,
              "the reply came in 2 pieces and was whole after 1114 ms, past the 1000 ms reply timeout (each "
              "piece within it)");
}

// A panel answers one command at a time: a reply behind another late one is due within the horizon of the
// one before it, not of its own command.
TEST(Judgement, AReplyBehindAnotherLateOneIsStillOwed) {
    trace::RequestTrace request = Request({"05I6", "#05A", {{""}, {""}, {""}, {""}}});
    for (int k = 0; k < 3; ++k) {
        zorfr::test::After(request, 500, "125\r\n");
    }
    zorfr::test::After(request, 5300, "125\r\n");  // 6300 ms after its command, 4800 after the reply before
    zorfr::test::Settle(request);
    LineJudge judge;
    const Judgement j = judge.Judge(request, {FAILED, {}});
    for (const Finding& f : j.findings) {
        EXPECT_NE(f.problem, Problem::UNASKED) << f.what;
    }
    EXPECT_FALSE(judge.AnyOwed());
}

// A read that the driver's count ended on junk did not give up on the reply behind it: that reply, coming
// after the read, is the rest of the same answer, not a late one.
TEST(Judgement, TheReplyBehindJunkIsNotLate) {
    trace::RequestTrace request = Request({"01P1", "#01PS", {{"?~%&@"}}});
    zorfr::test::After(request, 1, "!$034\r\n");
    zorfr::test::Settle(request);
    LineJudge judge;
    const Judgement j = judge.Judge(request, {OK, {false}});
    EXPECT_EQ(j.verdict, Verdict::SUSPECT);
    EXPECT_FALSE(j.late_ms) << *j.late_ms;
    for (const Finding& f : j.findings) {
        EXPECT_NE(f.problem, Problem::LATE) << f.what;
    }
}

// The line is a queue: a reply that came after its attempt gave up lands in the next request.
class Sequence : public testing::Test {
  protected:
    Judgement Next(Script script, int32_t result, std::vector<bool> stored, bool settle = false,
                   Arrivals after = {}) {
        script.start_ms = clock_;
        trace::RequestTrace request = Request(script);
        for (const auto& [ms, bytes] : after) {
            zorfr::test::After(request, ms, bytes);
        }
        if (settle) {
            zorfr::test::Settle(request);
        }
        clock_ = request.end_ms + (after.empty() ? 0 : after.back().first) + 1;
        return judge_.Judge(request, {result, std::move(stored)});
    }

    LineJudge judge_;
    double clock_ = 0;
};

// fault 1 late 2 1500, then read 01P1 01P2 01P3: each reply comes 1500 ms after its command.
TEST_F(Sequence, ALateReplyTakenForTheNextGateIsSuspect) {
    const Judgement p1 = Next({"01P1", "#01PS", {{""}, {"034\r\n", 500}}}, OK, {true});
    EXPECT_EQ(p1.verdict, Verdict::GOOD);
    EXPECT_TRUE(judge_.AnyOwed());
    const Judgement p2 = Next({"01P2", "#01PD", {{"034\r\n", 480}}}, OK, {true});
    EXPECT_EQ(p2.verdict, Verdict::SUSPECT);
    ASSERT_FALSE(p2.findings.empty());
    EXPECT_EQ(p2.findings.front().problem, Problem::STALE);
    EXPECT_EQ(p2.Reason(), "may be 01P1's late reply (sent 1521 ms before this one)");
    // 01P2's own reply came right behind and the next purge throws it away: what was owed is paid.
    const Judgement p3 = Next({"01P3", "#01PO", {{"062\r\n", 10, "180\r\n"}}}, OK, {true});
    EXPECT_EQ(p3.verdict, Verdict::GOOD) << p3.Reason();
    EXPECT_FALSE(judge_.AnyOwed());
}

TEST_F(Sequence, AfterAQuietLineTheNextGateIsClean) {
    const Judgement p1 =
        Next({"01P1", "#01PS", {{""}, {"034\r\n", 500}}}, OK, {true}, true, {{1000, "034\r\n"}});
    EXPECT_EQ(p1.late_ms.value_or(0), 1500);
    EXPECT_FALSE(judge_.AnyOwed());
    EXPECT_EQ(Next({"01P2", "#01PD", {{"180\r\n"}}}, OK, {true}).verdict, Verdict::GOOD);
}

// fault 3 late always 400, scan with a 150 ms timeout: panel 3's replies come on, after its request.
TEST_F(Sequence, AScanSeesALatePanelAndNoPhantoms) {
    const Judgement p3 = Next({"03I1", "#03I", {{""}, {""}, {STATUS, 100}}, 0, 150}, OK, {true}, true,
                              {{150, STATUS}, {300, STATUS}});
    EXPECT_EQ(p3.verdict, Verdict::GOOD);
    EXPECT_EQ(p3.late_ms.value_or(0), 400);
    ASSERT_FALSE(p3.findings.empty());
    EXPECT_EQ(p3.findings.front().what, "the panel answers late: after 400 ms, the reply timeout is 150 ms");
    const Judgement p4 = Next({"04I1", "#04I", {{""}, {""}, {""}, {""}}, 0, 150}, FAILED, {});
    EXPECT_EQ(p4.verdict, Verdict::FAILED);
    EXPECT_EQ(p4.Reason(), "no answer (4 tries)");
}

TEST_F(Sequence, WithoutAQuietLineTheNextPanelsAnswerIsSuspect) {
    Next({"03I1", "#03I", {{""}, {""}, {STATUS, 100}}, 0, 150}, OK, {true});
    const Judgement p4 = Next({"04I1", "#04I", {{STATUS, 80}}, 0, 150}, OK, {true});
    EXPECT_EQ(p4.verdict, Verdict::SUSPECT);
    ASSERT_FALSE(p4.findings.empty());
    EXPECT_EQ(p4.findings.front().problem, Problem::STALE);
    EXPECT_NE(p4.Reason().find("03I1"), std::string::npos);
}

// What is owed ends when it is paid, when its late horizon has passed, or with a panel known to be absent.
TEST_F(Sequence, OwedRepliesEndWhenPaidOrWithTime) {
    Next({"07T2", "#07TD", {{""}, {""}, {""}, {""}}}, FAILED, {});
    ASSERT_TRUE(judge_.AnyOwed());
    EXPECT_EQ(Next({"05T2", "#05TD", {{"185\r\n"}}}, OK, {true}).verdict, Verdict::SUSPECT);

    Next({"07T2", "#07TD", {{""}, {""}, {""}, {""}}}, FAILED, {});
    clock_ += 6000;  // longer than the late horizon
    EXPECT_EQ(Next({"05T2", "#05TD", {{"185\r\n"}}}, OK, {true}).verdict, Verdict::GOOD);
    EXPECT_FALSE(judge_.AnyOwed());
}

// A value's reply that comes after its horizon is owed to nobody; taken by a start whose acknowledgement has
// the same length, it is no acknowledgement.
TEST_F(Sequence, AReplyOfAnotherCommandsShapeIsNoAnswer) {
    Next({"05P1", "#05PS", {{""}, {""}, {""}, {""}}}, FAILED, {});
    clock_ += 10000;  // longer than the late horizon
    const Judgement start = Next({"05R", "#05R05", {{"034\r\n"}}}, OK, {});
    EXPECT_EQ(start.verdict, Verdict::SUSPECT);
    ASSERT_FALSE(start.findings.empty());
    EXPECT_EQ(start.findings.front().problem, Problem::BAD_CHARACTERS) << start.Reason();
}

// An absent panel's commands are owed in name only: a reply is its only when no other command can take it.
TEST_F(Sequence, AnAbsentPanelsRepliesAreOnlyThoseLeftOver) {
    Next({"07T2", "#07TD", {{""}, {""}, {""}, {""}}}, FAILED, {});
    judge_.LearnAbsent("07", clock_);
    const Judgement alone = Next({"05T2", "#05TD", {{"185\r\n"}}}, OK, {true});
    EXPECT_EQ(alone.verdict, Verdict::GOOD) << alone.Reason();

    Next({"07T2", "#07TD", {{""}, {""}, {""}, {""}}}, FAILED, {});
    judge_.LearnAbsent("07", clock_);
    const Judgement two = Next({"05T2", "#05TD", {{"185\r\n"}}}, OK, {true}, true, {{3, "166\r\n"}});
    EXPECT_EQ(two.verdict, Verdict::SUSPECT);
    EXPECT_EQ(two.findings.front().problem, Problem::TWO_REPLIES);
    EXPECT_NE(two.Reason().find("07T2's late reply"), std::string::npos) << two.Reason();
    EXPECT_FALSE(judge_.Absent("07", clock_)) << "it answered after all";
}

// A reply that comes on a retry later after its command than the panel answers is the earlier attempt's,
// late: the bytes' times say which command it answered, not only their order. Before the panel has
// answered at all, a reply that could be either is said to be either.
TEST_F(Sequence, ARetrysReplyIsAttributedByItsTime) {
    struct Retry {
        bool answered_before;  // in 10 ms
        double after_ms;
        const char* summary;
    };
    for (const Retry& c :
         {Retry{true, 12, "answered on attempt 2 of 4 after 12.0 ms (attempt 1: no answer)"},
          Retry{true, 49.4,
                "answered on attempt 2 of 4 with attempt 1's reply, 1049.4 ms after it was sent "
                "(attempt 1: no answer)"},
          Retry{false, 12, "answered on attempt 2 of 4 after 12.0 ms (attempt 1: no answer)"},
          Retry{false, 49.4,
                "answered on attempt 2 of 4 after 49.4 ms, or with attempt 1's reply, 1049.4 ms "
                "after it was sent (attempt 1: no answer)"}}) {
        judge_ = LineJudge();
        if (c.answered_before) {
            Next({"01P1", "#01PS", {{"034\r\n", 10}}}, OK, {true});
        }
        const Judgement j = Next({"01P1", "#01PS", {{""}, {"034\r\n", c.after_ms}}}, OK, {true});
        EXPECT_EQ(j.Summary(), c.summary);
    }
}

// A panel that answers in 150 ms gives a reply sooner: on a line where a reply later than any horizon may
// still come, that may be the late one (its own may never come); in half its time it is no answer of its
// own anywhere; a little sooner on a clean line, the panel was quick. Far later than it answers, on such a
// line, it is as likely another's reply landing in the read of a command whose own was lost.
TEST_F(Sequence, AReplyFarFromThePanelsTimeIsSuspect) {
    struct Timing {
        bool doubtful;
        bool absent;      // a panel taken as absent was just asked for a reply of the shape
        double usual_ms;  // how soon the panel answered before
        double after_ms;
        Verdict verdict;
    };
    for (const Timing& c :
         {Timing{true, false, 150, 120, Verdict::SUSPECT}, Timing{false, false, 150, 57, Verdict::SUSPECT},
          Timing{false, false, 150, 120, Verdict::GOOD}, Timing{true, false, 1, 106, Verdict::SUSPECT},
          Timing{true, false, 1, 15, Verdict::GOOD}, Timing{false, false, 1, 106, Verdict::GOOD},
          Timing{true, false, 150, 300, Verdict::GOOD}, Timing{false, true, 1, 106, Verdict::SUSPECT},
          Timing{false, true, 1, 15, Verdict::GOOD}}) {
        judge_ = LineJudge();
        Next({"07P1", "#07PS", {{"135\r\n", c.usual_ms}}}, OK, {true});
        if (c.doubtful) {
            Next({"07T4", "#07TP", {{""}, {"141\r\n", c.usual_ms}}}, OK,
                 {true});  // attempt 1's reply never comes
        }
        clock_ += 6000;
        if (c.absent) {
            Next({"02T2", "#02TD", {{""}, {""}, {""}, {""}}}, FAILED, {});  // it may answer them late yet
            judge_.LearnAbsent("02", clock_);
        }
        const Judgement j = Next({"07P3", "#07PO", {{"141\r\n", c.after_ms}}}, OK, {true});
        EXPECT_EQ(j.verdict, c.verdict)
            << c.doubtful << c.absent << " " << c.usual_ms << " " << c.after_ms << ": " << j.Reason();
        if (c.verdict == Verdict::SUSPECT) {
            EXPECT_EQ(j.findings.front().problem, Problem::STALE);
        }
        EXPECT_EQ(j.read_again, c.verdict == Verdict::SUSPECT) << "nothing on the line tells against it";
    }
}

// A reply in the read of a panel that was not there may be another panel's late one, owed or later than any
// horizon: no second reply would clear it, as a panel that is not there sends none. It asks to be read again;
// the answer to that is taken only when it is the same reply as soon after its command, as a panel's own
// are (another's late replies landing so alike is far-fetched); the one after is judged as any.
TEST_F(Sequence, AnAbsentPanelsFirstAnswerIsConfirmed) {
    struct Again {
        const char* name;
        const char* command;
        const char* reply;
        double after_ms;
        Verdict verdict;
    };
    for (const Again& c : {Again{"the same reply as soon", "#04TD", "125\r\n", 104, Verdict::GOOD},
                           Again{"another reply", "#04TD", "166\r\n", 100, Verdict::SUSPECT},
                           Again{"the same reply, far sooner", "#04TD", "125\r\n", 2, Verdict::SUSPECT},
                           Again{"another command", "#04TO", "166\r\n", 2, Verdict::GOOD}}) {
        judge_ = LineJudge();
        Next({"04T2", "#04TD", {{""}, {""}, {""}, {""}}}, FAILED, {});
        judge_.LearnAbsent("04", clock_);
        clock_ += 6000;
        const Judgement first = Next({"04T2", "#04TD", {{"125\r\n", 100}}}, OK, {true});
        EXPECT_EQ(first.verdict, Verdict::SUSPECT) << c.name;
        ASSERT_FALSE(first.findings.empty());
        EXPECT_EQ(first.findings.front().problem, Problem::REAPPEARED);
        EXPECT_TRUE(first.read_again);
        const Judgement again = Next({"04T2", c.command, {{c.reply, c.after_ms}}}, OK, {true});
        EXPECT_EQ(again.verdict, c.verdict) << c.name << ": " << again.Reason();
        EXPECT_FALSE(again.read_again) << c.name << ": once";
        EXPECT_EQ(Next({"04T2", "#04TD", {{"166\r\n", 103}}}, OK, {true}).verdict, Verdict::GOOD) << c.name;
    }
}

// A panel not heard from yet that answers only after a silent try may be late; but where a reply of its
// shape may still come, another's late reply landing in its read tells the same story. Then it asks to be
// read again, and that answer is taken when it is the same reply as soon.
TEST_F(Sequence, AnUnheardPanelsAnswerAfterASilentTryIsConfirmedWhereALateReplyMayCome) {
    struct Unheard {
        const char* name;
        bool doubtful;
        bool heard_before;      // answering in 2 ms
        const char* first_try;  // what the first of the four tries brought
        double after_ms;        // of the last try's command
        Verdict verdict;
    };
    for (const Unheard& c : {Unheard{"a late reply may come", true, false, "", 70, Verdict::SUSPECT},
                             Unheard{"nothing may come", false, false, "", 70, Verdict::GOOD},
                             Unheard{"its own answer on the last try", true, true, "", 2, Verdict::GOOD},
                             Unheard{"a try answered in part", true, false, "10", 70, Verdict::GOOD}}) {
        judge_ = LineJudge();
        if (c.heard_before) {
            Next({"04T3", "#04TO", {{"125\r\n", 2}}}, OK, {true});
        }
        if (c.doubtful) {
            Next({"02P3", "#02PO", {{""}, {"103\r\n", 2}}}, OK, {true});  // attempt 1's reply never comes
        }
        clock_ += 6000;
        const Judgement j =
            Next({"04T2", "#04TD", {{c.first_try}, {""}, {""}, {"103\r\n", c.after_ms}}}, OK, {true});
        EXPECT_EQ(j.verdict, c.verdict) << c.name << ": " << j.Reason();
        EXPECT_EQ(j.read_again, c.verdict == Verdict::SUSPECT) << c.name;
        if (j.read_again) {
            clock_ += 6000;  // once what it left owed has passed its horizon
            const Judgement again = Next({"04T2", "#04TD", {{""}, {""}, {""}, {"103\r\n", 72}}}, OK, {true});
            EXPECT_EQ(again.verdict, Verdict::GOOD) << c.name << ": " << again.Reason();
        }
    }
}

// A reply of the shape a good reading took, coming behind it before the next command (its purge throws it
// away) or within the reading's reply window: one of the two was not the reading's. Only the next request's
// trace shows it, so the reading is revised then; a reply of another shape, or one owed, is no evidence.
TEST_F(Sequence, ASecondReplyBehindAGoodReadingRevisesIt) {
    struct Behind {
        const char* name;
        Try next;  // the next request's attempt
        bool revised;
    };
    for (const Behind& c : {Behind{"thrown away by the next purge", {"152\r\n", 10, "354\r\n"}, true},
                            Behind{"of another shape", {"152\r\n", 10, "A06\r\n"}, false},
                            Behind{"the rest of one, where two met", {"152\r\n", 10, "54\r\n"}, true},
                            Behind{"noise", {"152\r\n", 10, "\x83G"}, false},
                            Behind{"nothing behind it", {"152\r\n", 10}, false}}) {
        judge_ = LineJudge();
        const Judgement first = Next({"06T2", "#06TD", {{"177\r\n", 30}}}, OK, {true});
        EXPECT_EQ(first.verdict, Verdict::GOOD) << c.name;
        Next({"06T3", "#06TO", {c.next}}, OK, {true});
        const std::optional<Finding> revision = judge_.TakeRevision();
        EXPECT_EQ(revision.has_value(), c.revised) << c.name << (revision ? ": " + revision->what : "");
        if (revision) {
            EXPECT_EQ(revision->problem, Problem::TWO_REPLIES);
        }
        EXPECT_FALSE(judge_.TakeRevision()) << "once";
    }
}

// Where another reply met the panel's own on the line, the own one loses its front and comes behind the
// one taken as a rest: the one taken may be the other's. Noise is no such rest.
TEST_F(Sequence, TheRestOfAReplyBehindTheOneTakenTellsAgainstIt) {
    struct Rest {
        const char* bytes;
        Verdict verdict;
    };
    for (const Rest& c : {Rest{"66\r\n", Verdict::SUSPECT}, Rest{"\x83G", Verdict::GOOD}}) {
        judge_ = LineJudge();
        const Judgement j = Next({"06T2", "#06TD", {{"344\r\n", 145}}}, OK, {true}, true, {{6, c.bytes}});
        EXPECT_EQ(j.verdict, c.verdict) << c.bytes << ": " << j.Reason();
    }
}

// A debt that runs out unpaid, or a reply nobody asked for, leaves its shape doubtful for a horizon: a reply
// later than any horizon may still come. An absent panel's debts do not: it is not there.
TEST_F(Sequence, WhatLeavesTheLineDoubtful) {
    const ReplyShape value = *ShapeOf("#05TD");
    const ReplyShape status = *ShapeOf("#05I");
    // 05 answers attempt 2 only: attempt 1's reply, owed, never comes.
    Next({"05T2", "#05TD", {{""}, {"185\r\n", 20}}}, OK, {true});
    EXPECT_FALSE(judge_.Doubtful(value, clock_));
    clock_ += 6000;  // past the horizon: it ran out unpaid
    EXPECT_TRUE(judge_.Doubtful(value, clock_));
    Next({"05I1", "#05I", {{STATUS}}}, OK, {true});
    EXPECT_TRUE(judge_.Doubtful(value, clock_));
    EXPECT_FALSE(judge_.Doubtful(status, clock_)) << "only its shape";
    EXPECT_FALSE(judge_.Doubtful(value, clock_ + 2 * 5000)) << "a horizon after it ran out";

    judge_ = LineJudge();
    Next({"04T2", "#04TD", {{""}, {""}, {""}, {""}}}, FAILED, {});
    judge_.LearnAbsent("04", clock_);
    clock_ += 6000;
    Next({"05I1", "#05I", {{STATUS}}}, OK, {true});
    EXPECT_FALSE(judge_.Doubtful(value, clock_)) << "an absent panel's debts";
    EXPECT_TRUE(judge_.InFlight(value, clock_)) << "but what it was asked may still come";
    EXPECT_FALSE(judge_.InFlight(status, clock_));

    judge_ = LineJudge();
    Next({"05T2", "#05TD", {{"185\r\n", 10, "177\r\n"}}}, OK, {true});
    EXPECT_TRUE(judge_.Doubtful(value, clock_)) << "a reply nobody asked for";
}

// Once one reading is suspect, the next ones are not: junk taken, its reply behind it thrown away by the
// next purge, what was owed is paid, and the readings after it are clean.
TEST_F(Sequence, SuspicionDoesNotSpread) {
    EXPECT_EQ(Next({"05T2", "#05TD", {{"?~%&@"}}}, OK, {false}).verdict, Verdict::SUSPECT);
    EXPECT_EQ(Next({"05P1", "#05PS", {{"034\r\n", 2, "!$185\r\n"}}}, OK, {true}).verdict, Verdict::GOOD);
    for (const char* gate : {"05P2", "05P3", "05P4"}) {
        const Judgement j = Next({gate, "#05PD", {{"152\r\n", 2}}}, OK, {true});
        EXPECT_EQ(j.verdict, Verdict::GOOD) << gate << ": " << j.Reason();
    }
    EXPECT_FALSE(judge_.AnyOwed());
}

// Another reply of the same shape, owed to nobody, came with the one the driver took: either may be it.
TEST_F(Sequence, AReplyOwedToNobodyMakesTheOneTakenSuspect) {
    const Judgement j = Next({"05T2", "#05TD", {{"185\r\n", 2}}}, OK, {true}, true, {{5, "166\r\n"}});
    EXPECT_EQ(j.verdict, Verdict::SUSPECT);
    EXPECT_EQ(j.findings.front().problem, Problem::TWO_REPLIES);
}

// read 05A2 05A1 with panel 05 late: page 2's screen, taken for page 1's, says so in its heading.
TEST_F(Sequence, AScreensHeadingNamesThePageItIs) {
    Next({"05A2", "#05DA2", {{""}, {""}, {""}, {""}}}, FAILED, {});
    const Judgement owed =
        Next({"05A1", "#05DA1", {{zorfr::test::AnnunciatorScreen("*-----", 2)}}}, OK, {true});
    EXPECT_EQ(owed.verdict, Verdict::SUSPECT);
    EXPECT_NE(owed.Reason().find("05A2's late reply"), std::string::npos) << owed.Reason();

    clock_ += 6000;
    const Judgement stray =
        Next({"05A1", "#05DA1", {{zorfr::test::AnnunciatorScreen("*-----", 2)}}}, OK, {true});
    EXPECT_EQ(stray.verdict, Verdict::SUSPECT);
    EXPECT_EQ(stray.Reason(), "not the screen asked for: its heading names annunciator page 2");
}

TEST(Settling, IsNeededWheneverAnAttemptEndedWithoutAWholeWellFormedReply) {
    EXPECT_FALSE(ShouldSettle(Request({"01P1", "#01PS", {{"034\r\n"}}})));
    EXPECT_TRUE(ShouldSettle(Request({"01P1", "#01PS", {{""}, {"034\r\n"}}})));
    EXPECT_TRUE(ShouldSettle(Request({"01P1", "#01PS", {{"03"}}})));
    EXPECT_TRUE(ShouldSettle(Request({"01P1", "#01PS", {{"?034\r"}}})));
}

}  // namespace
}  // namespace zorfr::judge
