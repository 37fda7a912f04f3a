/*
 * Turns the analysis of one request's traffic into findings, each a problem, a sentence saying
 * what was seen, and advice on what to check. For a reply the driver accepted, TakenReply locates
 * its bytes in the stream and JudgeTaken gives the first reason to doubt them, going to Malformed
 * when the bytes themselves are wrong. FailureReason picks one explanation for a request without
 * an answer, while the remaining functions look at timing, line errors, stray bytes and missing
 * values. Findings are built through Make, which adds the standard advice; some then replace it
 * with advice computed from the times seen.
 */
#include "tools/judge/findings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/common/printable.h"
#include "tools/common/settings.h"
#include "tools/common/values.h"
#include "tools/trace/trace_format.h"

namespace zorfr::judge {
namespace {

using trace::Attempt;
using trace::RequestTrace;

// What to check, for each problem.
struct Advice {
    Problem problem;
    std::string_view check;
};

// Make searches by problem, so the order of the rows is free. The size has to follow the rows: too
// small does not compile, and too large leaves zeroed rows at the end.
constexpr std::array<Advice, 21> ADVICE = {{
    {Problem::NO_ANSWER,
     "check the wiring and the panel address (and that the panel's baud rate and parity match)"},
    {Problem::INCOMPLETE, "check the line settings (baud rate, parity) and the reply timeout (--timeout)"},
    {Problem::ECHO, "a 2-wire converter with echo on: set it to 4-wire mode, or turn its echo off"},
    {Problem::JUNK_BEFORE, "another device or noise on the line"},
    {Problem::EARLIER_TAIL, "the panel answers late or in pieces: raise --timeout"},
    {Problem::WRONG_TERMINATOR, "check the line settings (baud rate, parity), or another device on the line"},
    {Problem::BAD_CHARACTERS,
     "noise on the line, or line settings (baud rate, parity) that differ from the panel's"},
    {Problem::BAD_FIELD, "noise on the line, or another device answering: read it again"},
    {Problem::NOT_UNDERSTOOD, "read it again; the driver found no value in this reply"},
    {Problem::STALE, "a late reply to an earlier request may have been taken for this one: raise --timeout"},
    {Problem::TWO_REPLIES,
     "a late reply, another device or noise on the line may have been taken for this one: read it again"},
    {Problem::REAPPEARED, "read it again: a panel that answers again is there"},
    {Problem::OTHER_SCREEN,
     "a reply to another command (a late one?) was taken for this one: raise --timeout, and read it again"},
    {Problem::LATE, "raise --timeout"},
    {Problem::PIECES, "a slow line or converter: raise --timeout so that a reply comes within it"},
    {Problem::LINE_ERRORS, "framing and parity errors are the usual sign of a wrong baud rate or parity"},
    {Problem::UNASKED, "another master, a device that sends unasked, or noise on the line"},
    {Problem::UNCLEAR_REFUSAL,
     "the panel's answer was not a clear refusal: check the compressor before trying again"},
    {Problem::UNKNOWN_COMMAND, "the panels have no such command: its reply cannot be checked"},
    {Problem::NO_REPLY_TAKEN, "the driver and its line disagree: check that zorfr.dll is the one shipped"},
    {Problem::INTERRUPTED, ""},
}};

using tools::Ms;
using tools::RaiseTimeoutTo;

// A timeout above a lateness seen, with a margin, in whole hundreds of ms.
long RaisedTimeoutMs(double late_ms) {
    // The division drops the part below a hundred, and adding 2 leaves a margin of more than 100
    // and at most 200 ms: both 1200 and 1299 give 1400.
    return (static_cast<long>(late_ms) / 100 + 2) * 100;
}

std::string ByteText(char byte) {
    // A plain char may be signed, and a byte of 0x80 or more would then be negative and fail the
    // comparison below.
    const auto value = static_cast<unsigned char>(byte);
    return "'" + tools::Printable(std::string(1, byte)) + "'" + (value >= 0x80 ? " (high bit set)" : "");
}

// The stream around the reply can tell more than its own bytes: the rest of an earlier reply, or junk
// with a reply behind it that the driver's count cut off.
std::optional<Finding> InStream(const Analysis& a, std::size_t begin) {
    // Looks at the token found for the position where the taken reply begins, which may have
    // started earlier or be followed by others. Nothing is returned when the surroundings explain
    // nothing, and Malformed then goes by the reply's own bytes.
    const std::size_t t = TokenIndexAt(a, begin);
    if (t >= a.tokens.size()) {
        return std::nullopt;
    }
    const Token& token = a.tokens[t];
    // A reply token that began before this point was cut by it. If the token spans 10 to 30 and
    // the taken bytes begin at 22, the last 8 bytes belong to the earlier reply.
    if (token.kind == TokenKind::REPLY && token.begin < begin) {
        return Make(Problem::EARLIER_TAIL,
                    "the rest of an earlier reply in front of this one (" + Bytes(token.end - begin) + ")");
    }
    // Junk counts as being in front of a reply only when the next token is something other than
    // junk.
    const bool reply_behind = t + 1 < a.tokens.size() && a.tokens[t + 1].kind != TokenKind::JUNK;
    if (token.kind == TokenKind::JUNK && reply_behind) {
        return Make(Problem::JUNK_BEFORE, "junk before the reply (" + Bytes(token.end - begin) + ")");
    }
    return std::nullopt;
}

// A reply that is not a well-formed one of its own: what is wrong with its bytes.
Finding Malformed(const Analysis& a, std::size_t begin, std::string_view reply, std::string_view command) {
    // Compared with the stream and not with the reply, so a command longer than the bytes taken is
    // still compared whole. An empty command would match anywhere, hence the first test.
    if (!command.empty() && std::string_view(a.stream.bytes).substr(begin, command.size()) == command) {
        return Make(Problem::ECHO, "the command's own bytes came back before the reply (echo)");
    }
    const FitResult fit = Classify(*a.shape, reply);
    if (fit.fit == Fit::OTHER_SCREEN) {
        return Make(Problem::OTHER_SCREEN, "not the screen asked for: its heading names " + fit.says);
    }
    if (std::optional<Finding> seen = InStream(a, begin)) {
        return *seen;
    }
    // Positions are counted from 0 in the fit and from 1 in the text. There is no default case, so
    // a compiler can warn when a new kind of fit is not handled; the kinds listed without a return
    // share the message after the switch.
    switch (fit.fit) {
        case Fit::JUNK_BEFORE:
            return Make(Problem::JUNK_BEFORE, "junk before the reply (" + Bytes(fit.at) + ")");
        case Fit::WRONG_TERMINATOR:
            return Make(Problem::WRONG_TERMINATOR, "wrong terminator: " + ByteText(fit.byte) + " at byte " +
                                                       std::to_string(fit.at + 1) + " of the " +
                                                       std::string(a.shape->what));
        case Fit::BAD_FIELD:
            return Make(Problem::BAD_FIELD, "a field of the " + std::string(a.shape->what) +
                                                " is not one a panel sends (at byte " +
                                                std::to_string(fit.at + 1) + ")");
        case Fit::OTHER_SCREEN:
        case Fit::INCOMPLETE:
        case Fit::BAD_CHARACTER:
        case Fit::WELL_FORMED:
            break;
    }
    return Make(Problem::BAD_CHARACTERS, "a character the panel never sends in a " +
                                             std::string(a.shape->what) + ": " + ByteText(fit.byte) +
                                             " at byte " + std::to_string(fit.at + 1));
}

}  // namespace

// A problem without a row in the table still gives a finding, with empty advice.
Finding Make(Problem problem, std::string what) {
    for (const Advice& a : ADVICE) {
        if (a.problem == problem) {
            return {problem, std::move(what), std::string(a.check)};
        }
    }
    return {problem, std::move(what), ""};
}

std::string Bytes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}
Taken TakenReply(const Analysis& a, const Attempt& accepted) {
    Taken taken;
    taken.begin = a.stream.RepliesBegin(accepted.number);
    // The driver takes the count it expected, or less if the attempt's replies end sooner: from 40
    // with 20 expected and the replies ending at 55, the range is 40 to 55.
    taken.end =
        std::min<std::size_t>(taken.begin + accepted.Expected(), a.stream.RepliesEnd(accepted.number));
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        // Only a token with exactly the same bounds counts as the reply taken. One byte more or
        // less leaves taken.token empty, and JudgeTaken then treats the bytes as malformed. The
        // debt can be empty even with a token, for a reply that was owed to no request.
        if (token.kind == TokenKind::REPLY && token.begin == taken.begin && token.end == taken.end) {
            taken.token = t;
            taken.debt = a.paid[t];
        }
    }
    return taken;
}

// No finding means no reason to doubt the reply. The order matters: the shape has to exist before
// anything is compared with it, and the token has to be there before it is read further down.
std::optional<Finding> JudgeTaken(const Analysis& a, const Taken& taken, const trace::Attempt& accepted) {
    const double sent_ms = accepted.sent_ms;
    if (!a.shape) {
        return Make(Problem::UNKNOWN_COMMAND, "no panel command: its reply cannot be checked");
    }
    const std::string_view reply =
        std::string_view(a.stream.bytes).substr(taken.begin, taken.end - taken.begin);
    if (!taken.token) {
        return Malformed(a, taken.begin, reply, accepted.command);
    }
    // Debts below a.carried come from before this request, so a reply that pays one is an earlier
    // request's. This is asked before the shape, or a late reply to a different command would be
    // reported as malformed rather than late.
    if (taken.debt && (*taken.debt < a.carried || a.debts[*taken.debt].absent)) {
        const Debt& d = a.debts[*taken.debt];
        return Make(Problem::STALE, "may be " + d.label + "'s late reply (sent " + Ms(sent_ms - d.sent_ms) +
                                        " before this one)");
    }
    // A reply of another command's shape, owed no more, is a token of the line but no answer to this one.
    if (!WellFormed(*a.shape, reply)) {
        return Malformed(a, taken.begin, reply, accepted.command);
    }
    const std::optional<std::size_t> rival = RivalReply(a);
    // The rival may turn out to be the very reply that was taken, which is no reason for doubt.
    // When the other one paid a debt, the text names that debt and its panel; otherwise it gives
    // the size of the unasked reply.
    if (rival && *rival != *taken.token) {
        const std::optional<std::size_t> d = a.paid[*rival];
        return Make(Problem::TWO_REPLIES, d ? "may be " + a.debts[*d].label +
                                                  "'s late reply: another reply "
                                                  "like it came too, and panel " +
                                                  a.debts[*d].panel + " was taken for absent"
                                            : "another reply like it came too, unasked (" +
                                                  Bytes(a.tokens[*rival].end - a.tokens[*rival].begin) +
                                                  "): the one taken may not be this command's");
    }
    return std::nullopt;
}

std::optional<Finding> PiecesFinding(const Judgement& j, const RequestTrace& request) {
    const Attempt* accepted = nullptr;
    for (const Attempt& attempt : request.attempts) {
        accepted = attempt.number == j.answered_on ? &attempt : accepted;
    }
    // Needs a reply in at least two reads that was whole only after the timeout. With a timeout of
    // 500 ms, two reads done at 640 give a finding, while a single read, or two done at 500, give
    // none. A timeout of 0 stands for one that is not known.
    if (accepted == nullptr || accepted->reads.size() < 2 || !j.reply_ms || j.timeout_ms == 0 ||
        *j.reply_ms <= j.timeout_ms) {
        return std::nullopt;
    }
    Finding f = Make(Problem::PIECES, "the reply came in " + std::to_string(accepted->reads.size()) +
                                          " pieces and was whole after " + Ms(*j.reply_ms) + ", past the " +
                                          Ms(j.timeout_ms) + " reply timeout (each piece within it)");
    f.check = "a slow line or converter: " + RaiseTimeoutTo(*j.reply_ms);
    return f;
}

std::string PurgedBytes(const Analysis& a) {
    std::string bytes;
    for (const Piece& piece : a.stream.pieces) {
        // Keeps only what was read in the purge stage, joined in stream order, so bytes from
        // separate purges end up side by side.
        if (piece.stage == Stage::PURGE) {
            bytes += a.stream.bytes.substr(piece.begin, piece.end - piece.begin);
        }
    }
    return bytes;
}

std::optional<Finding> LateFinding(const Judgement& j) {
    if (!j.late_ms) {
        return std::nullopt;
    }
    Finding f =
        Make(Problem::LATE, "the panel answers late: after " + Ms(*j.late_ms) +
                                (j.timeout_ms > 0 ? ", the reply timeout is " + Ms(j.timeout_ms) : ""));
    // The table's advice gives no figure, so it is replaced: an answer after 1234 ms suggests 1400
    // ms or more.
    f.check = "raise --timeout to " + std::to_string(RaisedTimeoutMs(*j.late_ms)) + " ms or more";
    return f;
}

uint32_t LineErrors(const RequestTrace& request) {
    uint32_t flags = 0;
    for (const Attempt& attempt : request.attempts) {
        // Flags are merged with OR, so an error reported several times shows once in the text.
        flags |= attempt.purge.line_errors;
    }
    for (const trace::Arrival& arrival : request.after) {
        flags |= arrival.line_errors;
    }
    return flags;
}

std::optional<Finding> LineErrorFinding(const RequestTrace& request) {
    const std::string names = trace::LineErrorsText(LineErrors(request));
    if (names.empty()) {
        return std::nullopt;
    }
    return Make(Problem::LINE_ERRORS, "the port reported line errors: " + names);
}

std::optional<Finding> UnaskedFinding(const Analysis& a) {
    std::size_t unasked = 0;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        // Junk counts only when it began outside a reply stage; a reply counts wherever it came,
        // if it paid no debt. Three bytes of junk in a purge and an unowed reply of 20 make "23
        // bytes".
        const bool outside = a.stream.PieceOf(token.begin).stage != Stage::REPLY;
        const bool unowed = token.kind == TokenKind::REPLY && !a.paid[t];
        if ((token.kind == TokenKind::JUNK && outside) || unowed) {
            unasked += token.end - token.begin;
        }
    }
    if (unasked == 0) {
        return std::nullopt;
    }
    return Make(Problem::UNASKED, Bytes(unasked) + " that answer nothing asked");
}

// Always gives a finding. Lateness seen in this request comes first, then lateness seen earlier in
// the run, then a partial reply, then junk, and plain silence only when nothing else explains the
// failure.
Finding FailureReason(const Judgement& j, const Analysis& a, std::optional<double> panel_late_ms) {
    if (std::optional<Finding> late = LateFinding(j)) {
        return *late;
    }
    if (panel_late_ms) {
        Finding f =
            Make(Problem::LATE,
                 "no answer within its " + std::to_string(j.attempts.size()) +
                     " tries: the panel answers late (after " + Ms(*panel_late_ms) + " earlier in this run" +
                     (j.timeout_ms > 0 ? ", the reply timeout is " + Ms(j.timeout_ms) : "") + ")");
        f.check = "raise --timeout to " + std::to_string(RaisedTimeoutMs(*panel_late_ms)) + " ms or more";
        return f;
    }
    std::size_t most = 0;
    std::size_t expected = 0;
    for (const AttemptReport& r : j.attempts) {
        // The attempt that got furthest is quoted, and of equals the last one, with its own
        // expected length: 5 of 20, 12 of 20 and 12 of 24 give "12 of 24 bytes". Short attempts
        // that received nothing leave most at 0 and do not count as incomplete.
        if (r.outcome == AttemptOutcome::SHORT && r.received >= most) {
            most = r.received;
            expected = r.expected;
        }
    }
    if (most > 0) {
        return Make(Problem::INCOMPLETE,
                    "incomplete reply (" + std::to_string(most) + " of " + Bytes(expected) + ")");
    }
    const bool junk = std::any_of(a.tokens.begin(), a.tokens.end(),
                                  [](const Token& t) { return t.kind == TokenKind::JUNK; });
    if (junk) {
        return Make(Problem::JUNK_BEFORE, "junk on the line instead of a reply");
    }
    const std::string tries = std::to_string(j.attempts.size()) + " tries";
    // Whole replies of its shape that came after its tries, later than the horizon: its own, very late, or
    // another's. The wiring is then the least likely cause.
    std::size_t later = 0;
    // The first debt after the carried ones is this request's own first try. The size is checked
    // because there may be none, and 0 then stands in for its time.
    const double first_sent = a.debts.size() > a.carried ? a.debts[a.carried].sent_ms : 0;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        // Each token adds 0 or 1. The shape is tested before it is dereferenced, so a command
        // without one finds no such replies.
        later += token.kind == TokenKind::REPLY && !a.paid[t] && a.shape &&
                 ArrivalOf(a, token) > first_sent && WellFormed(*a.shape, TokenBytes(a, token));
    }
    if (later > 0) {
        Finding f =
            Make(Problem::NO_ANSWER, "no answer (" + tries + "); " + std::to_string(later) +
                                         (later == 1 ? " reply" : " replies") +
                                         " like its own came after them, later than the late horizon");
        f.check = "if the panel sent them, it answers that late: raise --timeout (or --late-horizon)";
        return f;
    }
    return Make(Problem::NO_ANSWER, "no answer (" + tries + ")");
}

std::optional<Finding> NotUnderstood(const DriverOutcome& outcome) {
    std::string missing;
    for (std::size_t k = 0; k < outcome.stored.size(); ++k) {
        // Values are numbered from 1 in the text: with the second and third of three not stored,
        // this gives "2, 3".
        missing += outcome.stored[k] ? "" : (missing.empty() ? "" : ", ") + std::to_string(k + 1);
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    // A command with a single value needs no number, so the plain sentence is used for it.
    return Make(Problem::NOT_UNDERSTOOD, outcome.stored.size() == 1
                                             ? "reply not understood"
                                             : "values " + missing + " not understood");
}

}  // namespace zorfr::judge
