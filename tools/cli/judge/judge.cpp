#include "tools/cli/judge/judge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tools/cli/judge/stream.h"
#include "tools/cli/trace/printable.h"

namespace zorfr::cli::judge {
namespace {

using trace::Attempt;
using trace::ReadEnd;
using trace::RequestTrace;
using Debt = LineJudge::Debt;

// What to check, for each problem.
struct Advice {
    Problem problem;
    std::string_view check;
};

constexpr std::array<Advice, 15> ADVICE = {{
    {Problem::NO_ANSWER,
     "check the wiring and the panel address (and that the panel's baud rate and parity match)"},
    {Problem::INCOMPLETE, "check the line settings (baud rate, parity) and the reply timeout (--timeout)"},
    {Problem::JUNK_BEFORE, "another device or noise on the line"},
    {Problem::EARLIER_TAIL, "the panel answers late or in pieces: raise --timeout"},
    {Problem::WRONG_TERMINATOR, "check the line settings (baud rate, parity), or another device on the line"},
    {Problem::BAD_CHARACTERS,
     "noise on the line, or line settings (baud rate, parity) that differ from the panel's"},
    {Problem::BAD_FIELD, "noise on the line, or another device answering: read it again"},
    {Problem::NOT_UNDERSTOOD, "read it again; the driver found no value in this reply"},
    {Problem::STALE, "a late reply to an earlier request may have been taken for this one: raise --timeout"},
    {Problem::LATE, "raise --timeout"},
    {Problem::LINE_ERRORS, "framing and parity errors are the usual sign of a wrong baud rate or parity"},
    {Problem::UNASKED, "another master, a device that sends unasked, or noise on the line"},
    {Problem::UNCLEAR_REFUSAL,
     "the panel's answer was not a clear refusal: check the compressor before trying again"},
    {Problem::UNKNOWN_COMMAND, "the panels have no such command: its reply cannot be checked"},
    {Problem::INTERRUPTED, ""},
}};

Finding Make(Problem problem, std::string what) {
    for (const Advice& a : ADVICE) {
        if (a.problem == problem) {
            return {problem, std::move(what), std::string(a.check)};
        }
    }
    return {problem, std::move(what), ""};
}

std::string Ms(double ms) {
    return std::to_string(static_cast<long>(std::lround(ms))) + " ms";
}

std::string Bytes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

bool SameShape(const ReplyShape& a, const ReplyShape& b) {
    return a.kind == b.kind && (a.kind != ReplyKind::START_STOP || a.panel == b.panel);
}

// A request's state while it is judged.
struct Analysis {
    std::optional<ReplyShape> shape;  // of this request's replies
    std::vector<Debt> debts;          // owed from earlier requests first, then this one's commands
    std::size_t carried = 0;          // how many of the debts came from earlier requests
    std::vector<ReplyShape> shapes;   // this request's first
    Stream stream;
    std::vector<Token> tokens;
    std::vector<std::optional<std::size_t>> paid;  // for each token, the debt its reply paid
    std::vector<std::size_t> owed;                 // the debts still owed, as the line's order has it
};

std::optional<ReplyShape> RequestShape(const RequestTrace& request) {
    for (const Attempt& attempt : request.attempts) {
        if (attempt.sent) {
            return ShapeOf(attempt.command);
        }
    }
    return std::nullopt;
}

void AddDebts(Analysis& a, const RequestTrace& request) {
    for (const Attempt& attempt : request.attempts) {
        if (a.shape && attempt.sent && attempt.send_ok) {
            a.debts.push_back(
                {request.label, attempt.number, attempt.sent_ms, attempt.ReplyEndMs(), *a.shape, true});
        }
    }
}

void AddShapes(Analysis& a) {
    if (a.shape) {
        a.shapes.push_back(*a.shape);
    }
    for (std::size_t d = 0; d < a.carried; ++d) {
        const ReplyShape& shape = a.debts[d].shape;
        if (std::none_of(a.shapes.begin(), a.shapes.end(),
                         [&](const ReplyShape& s) { return SameShape(s, shape); })) {
            a.shapes.push_back(shape);
        }
    }
}

double ArrivalOf(const Analysis& a, const Token& token) {
    return a.stream.PieceOf(token.end - 1).at_ms;
}

// A reply that a purge threw away, that came after the request, or that began in one attempt's read and
// ended in another's: it came after an attempt had given up on it.
bool CameLate(const Analysis& a, const Token& token) {
    const Piece& first = a.stream.PieceOf(token.begin);
    const Piece& last = a.stream.PieceOf(token.end - 1);
    return first.source != Source::REPLY || last.source != Source::REPLY || first.attempt != last.attempt;
}

// Replies pay what is owed in the order it was asked for: the line delivers them in that order. The first
// `lost` commands of this request are taken as never answered.
void Attribute(Analysis& a, std::size_t lost) {
    a.paid.assign(a.tokens.size(), std::nullopt);
    std::vector<bool> settled(a.debts.size(), false);
    for (std::size_t d = a.carried; d < a.carried + lost && d < a.debts.size(); ++d) {
        settled[d] = true;
    }
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        if (token.kind != TokenKind::REPLY) {
            continue;
        }
        for (std::size_t d = 0; d < a.debts.size(); ++d) {
            if (!settled[d] && a.debts[d].sent_ms < ArrivalOf(a, token) &&
                SameShape(a.debts[d].shape, a.shapes[token.shape])) {
                settled[d] = true;
                a.paid[t] = d;
                break;
            }
        }
    }
}

std::size_t UnpaidOwn(const Analysis& a) {
    std::size_t unpaid = a.debts.size() - a.carried;
    for (const std::optional<std::size_t>& d : a.paid) {
        unpaid -= d && *d >= a.carried ? 1 : 0;
    }
    return unpaid;
}

bool LateEvidence(const Analysis& a) {
    for (const Token& token : a.tokens) {
        if (token.kind == TokenKind::REPLY && CameLate(a, token)) {
            return true;
        }
    }
    return false;
}

// When fewer replies came than commands went out and none came late, the replies are taken for the last
// commands' own and the first ones for lost. Either way the unanswered ones stay owed until the line is
// seen quiet: their replies may still come.
void AttributeReplies(Analysis& a) {
    Attribute(a, 0);
    for (std::size_t d = 0; d < a.debts.size(); ++d) {
        if (std::find(a.paid.begin(), a.paid.end(), std::optional<std::size_t>(d)) == a.paid.end()) {
            a.owed.push_back(d);
        }
    }
    const std::size_t unpaid = UnpaidOwn(a);
    if (unpaid > 0 && !LateEvidence(a)) {
        Attribute(a, unpaid);
    }
}

Analysis Analyse(const RequestTrace& request, const std::vector<Debt>& owed) {
    Analysis a;
    a.shape = RequestShape(request);
    a.debts = owed;
    a.carried = owed.size();
    AddDebts(a, request);
    AddShapes(a);
    a.stream = StreamOf(request);
    a.tokens = Tokenize(a.stream.bytes, a.shapes);
    AttributeReplies(a);
    return a;
}

AttemptOutcome OutcomeOf(const Attempt& attempt, const std::optional<ReplyShape>& shape) {
    if (attempt.withheld) {
        return AttemptOutcome::WITHHELD;
    }
    if (!attempt.sent) {
        return AttemptOutcome::NOT_SENT;
    }
    switch (attempt.End()) {
        case ReadEnd::COMPLETE:
            return shape && WellFormed(*shape, attempt.Reply().substr(0, shape->length))
                       ? AttemptOutcome::ANSWERED
                       : AttemptOutcome::MALFORMED;
        case ReadEnd::SHORT:
            return AttemptOutcome::SHORT;
        case ReadEnd::REFUSED:
            return AttemptOutcome::REFUSED;
        case ReadEnd::STOPPED:
            return AttemptOutcome::STOPPED;
        case ReadEnd::NOTHING:
        case ReadEnd::NOT_READ:
            break;
    }
    return AttemptOutcome::SILENT;
}

std::vector<AttemptReport> AttemptReports(const RequestTrace& request,
                                          const std::optional<ReplyShape>& shape) {
    std::vector<AttemptReport> reports;
    for (const Attempt& attempt : request.attempts) {
        reports.push_back({attempt.number, OutcomeOf(attempt, shape), attempt.Reply().size(),
                           attempt.Expected(), attempt.ReplyEndMs() - attempt.sent_ms, attempt.TimeoutMs()});
    }
    return reports;
}

// The attempt whose reply the driver took: it stops at the first read that brings the whole count.
const Attempt* Accepted(const RequestTrace& request) {
    for (const Attempt& attempt : request.attempts) {
        if (attempt.End() == ReadEnd::COMPLETE) {
            return &attempt;
        }
    }
    return nullptr;
}

std::string ByteText(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return "'" + trace::Printable(std::string(1, byte)) + "'" + (value >= 0x80 ? " (high bit set)" : "");
}

std::size_t TokenIndexAt(const Analysis& a, std::size_t index) {
    std::size_t t = 0;
    while (t < a.tokens.size() && a.tokens[t].end <= index) {
        ++t;
    }
    return t;
}

// The stream around the reply can tell more than its own bytes: the rest of an earlier reply, or junk
// with a reply behind it that the driver's count cut off.
std::optional<Finding> InStream(const Analysis& a, std::size_t begin) {
    const std::size_t t = TokenIndexAt(a, begin);
    if (t >= a.tokens.size()) {
        return std::nullopt;
    }
    const Token& token = a.tokens[t];
    if (token.kind == TokenKind::REPLY && token.begin < begin) {
        return Make(Problem::EARLIER_TAIL,
                    "the rest of an earlier reply in front of this one (" + Bytes(token.end - begin) + ")");
    }
    const bool reply_behind = t + 1 < a.tokens.size() && a.tokens[t + 1].kind != TokenKind::JUNK;
    if (token.kind == TokenKind::JUNK && reply_behind) {
        return Make(Problem::JUNK_BEFORE, "junk before the reply (" + Bytes(token.end - begin) + ")");
    }
    return std::nullopt;
}

// A reply that is not a well-formed one of its own: what is wrong with its bytes.
Finding Malformed(const Analysis& a, std::size_t begin, std::string_view reply) {
    if (std::optional<Finding> seen = InStream(a, begin)) {
        return *seen;
    }
    const FitResult fit = Classify(*a.shape, reply);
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
        case Fit::INCOMPLETE:
        case Fit::BAD_CHARACTER:
        case Fit::WELL_FORMED:
            break;
    }
    return Make(Problem::BAD_CHARACTERS, "a character the panel never sends in a " +
                                             std::string(a.shape->what) + ": " + ByteText(fit.byte) +
                                             " at byte " + std::to_string(fit.at + 1));
}

// The bytes the driver took, where they stand in the stream, and what they are there.
struct Taken {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<std::size_t> token;  // the well-formed reply they are exactly
    std::optional<std::size_t> debt;   // the command that reply answered
};

Taken TakenReply(const Analysis& a, const Attempt& accepted) {
    Taken taken;
    taken.begin = a.stream.RepliesBegin(accepted.number);
    taken.end =
        std::min<std::size_t>(taken.begin + accepted.Expected(), a.stream.RepliesEnd(accepted.number));
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        if (token.kind == TokenKind::REPLY && token.begin == taken.begin && token.end == taken.end) {
            taken.token = t;
            taken.debt = a.paid[t];
        }
    }
    return taken;
}

// None when the driver took this request's own well-formed reply.
std::optional<Finding> JudgeTaken(const Analysis& a, const Taken& taken, double sent_ms) {
    if (!a.shape) {
        return Make(Problem::UNKNOWN_COMMAND, "no panel command: its reply cannot be checked");
    }
    if (!taken.token) {
        return Malformed(a, taken.begin,
                         std::string_view(a.stream.bytes).substr(taken.begin, taken.end - taken.begin));
    }
    if (taken.debt && *taken.debt < a.carried) {
        const Debt& d = a.debts[*taken.debt];
        return Make(Problem::STALE, "may be the late reply to " + d.label + " (sent " +
                                        Ms(sent_ms - d.sent_ms) + " earlier)");
    }
    return std::nullopt;
}

// How long the replies that came after their attempt gave up took, at the longest.
std::optional<double> Lateness(const Analysis& a) {
    std::optional<double> late;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        if (!a.paid[t] || *a.paid[t] < a.carried) {
            continue;
        }
        const Debt& d = a.debts[*a.paid[t]];
        const double arrival = ArrivalOf(a, a.tokens[t]);
        if (arrival > d.gave_up_ms) {
            late = std::max(late.value_or(0.0), arrival - d.sent_ms);
        }
    }
    return late;
}

std::optional<Finding> LateFinding(const Judgement& j) {
    if (!j.late_ms) {
        return std::nullopt;
    }
    Finding f =
        Make(Problem::LATE, "the panel answers late: after " + Ms(*j.late_ms) +
                                (j.timeout_ms > 0 ? ", the reply timeout is " + Ms(j.timeout_ms) : ""));
    // A margin above what was seen, in whole hundreds of ms.
    const long above = (static_cast<long>(*j.late_ms) / 100 + 2) * 100;
    f.check = "raise --timeout to " + std::to_string(above) + " ms or more";
    return f;
}

uint32_t LineErrors(const RequestTrace& request) {
    uint32_t flags = 0;
    for (const Attempt& attempt : request.attempts) {
        flags |= attempt.purge.line_errors;
    }
    for (const trace::Arrival& arrival : request.after) {
        flags |= arrival.line_errors;
    }
    return flags;
}

std::optional<Finding> LineErrorFinding(const RequestTrace& request) {
    constexpr uint32_t NAMED = 0x1F;
    const uint32_t flags = LineErrors(request) & NAMED;
    if (flags == 0) {
        return std::nullopt;
    }
    std::string names;
    for (const auto& [bit, name] :
         std::array<std::pair<uint32_t, std::string_view>, 5>{{{0x08, "framing"},
                                                               {0x04, "parity"},
                                                               {0x02, "overrun"},
                                                               {0x01, "input overflow"},
                                                               {0x10, "break"}}}) {
        names += (flags & bit) != 0 ? (names.empty() ? "" : ", ") + std::string(name) : "";
    }
    return Make(Problem::LINE_ERRORS, "the port reported line errors: " + names);
}

// Bytes that are no reply to anything asked: junk in a purge or after the request, replies nobody owed.
std::optional<Finding> UnaskedFinding(const Analysis& a) {
    std::size_t unasked = 0;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        const bool outside = a.stream.PieceOf(token.begin).source != Source::REPLY;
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

// Why a request got no reply the driver could take, the likeliest cause first.
Finding FailureReason(const Judgement& j, const Analysis& a) {
    if (std::optional<Finding> late = LateFinding(j)) {
        return *late;
    }
    std::size_t most = 0;
    std::size_t expected = 0;
    for (const AttemptReport& r : j.attempts) {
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
    return Make(Problem::NO_ANSWER, "no answer (" + std::to_string(j.attempts.size()) + " tries)");
}

std::optional<Finding> NotUnderstood(const DriverOutcome& outcome) {
    std::string missing;
    for (std::size_t k = 0; k < outcome.stored.size(); ++k) {
        missing += outcome.stored[k] ? "" : (missing.empty() ? "" : ", ") + std::to_string(k + 1);
    }
    if (missing.empty()) {
        return std::nullopt;
    }
    return Make(Problem::NOT_UNDERSTOOD, outcome.stored.size() == 1
                                             ? "reply not understood"
                                             : "values " + missing + " not understood");
}

void Add(std::vector<Finding>& findings, const std::optional<Finding>& finding) {
    if (finding) {
        findings.push_back(*finding);
    }
}

Verdict Decide(const RequestTrace& request, const DriverOutcome& outcome,
               const std::optional<Finding>& wrong) {
    if (request.stopped) {
        return Verdict::INTERRUPTED;
    }
    if (outcome.result == 2) {
        return Verdict::FAILED;
    }
    if (outcome.result == 1) {
        return wrong ? Verdict::SUSPECT : Verdict::REJECTED;
    }
    return wrong ? Verdict::SUSPECT : Verdict::GOOD;
}

}  // namespace

Judgement LineJudge::Judge(const RequestTrace& request, const DriverOutcome& outcome) {
    std::vector<Debt> owed;
    for (const Debt& d : owed_) {
        if (request.start_ms - d.sent_ms <= settings_.owed_for_ms) {
            owed.push_back(Debt{d.label, d.attempt, d.sent_ms, d.gave_up_ms, d.shape, false});
        }
    }
    const Analysis a = Analyse(request, owed);

    Judgement j;
    j.attempts_allowed = settings_.attempts_allowed;
    j.attempts = AttemptReports(request, a.shape);
    j.timeout_ms = request.attempts.empty() ? 0 : request.attempts.front().TimeoutMs();
    j.late_ms = Lateness(a);
    const Attempt* accepted = outcome.result != 2 ? Accepted(request) : nullptr;
    std::optional<Finding> wrong;
    if (accepted != nullptr) {
        const Taken taken = TakenReply(a, *accepted);
        j.answered_on = accepted->number;
        j.reply_to = accepted->number;
        j.reply_ms = accepted->ReplyEndMs() - accepted->sent_ms;
        if (taken.debt && *taken.debt >= a.carried) {
            const Debt& d = a.debts[*taken.debt];
            j.reply_to = d.attempt;
            j.reply_ms = ArrivalOf(a, a.tokens[*taken.token]) - d.sent_ms;
        }
        wrong = JudgeTaken(a, taken, accepted->sent_ms);
        if (wrong && outcome.result == 1) {
            wrong = Make(Problem::UNCLEAR_REFUSAL,
                         "refused with a reply a panel never sends (" + wrong->what + ")");
        }
    }
    if (outcome.result == 0 && !wrong) {
        wrong = NotUnderstood(outcome);
    }
    j.verdict = Decide(request, outcome, wrong);
    if (j.verdict == Verdict::INTERRUPTED) {
        j.findings.push_back(Make(Problem::INTERRUPTED, "interrupted"));
    } else if (j.verdict == Verdict::FAILED) {
        j.findings.push_back(FailureReason(j, a));
    }
    Add(j.findings, wrong);
    if (j.verdict != Verdict::FAILED) {
        Add(j.findings, LateFinding(j));
    }
    Add(j.findings, LineErrorFinding(request));
    Add(j.findings, UnaskedFinding(a));

    owed_.clear();
    for (std::size_t d : a.owed) {
        if (!request.settled) {
            owed_.push_back(a.debts[d]);
        }
    }
    return j;
}

bool ShouldSettle(const RequestTrace& request) {
    const std::optional<ReplyShape> shape = RequestShape(request);
    for (const Attempt& attempt : request.attempts) {
        if (attempt.sent && OutcomeOf(attempt, shape) != AttemptOutcome::ANSWERED) {
            return true;
        }
    }
    return false;
}

std::string_view VerdictName(Verdict verdict) {
    constexpr std::array<std::string_view, 5> NAMES = {"good", "suspect", "failed", "rejected",
                                                       "interrupted"};
    return NAMES[static_cast<std::size_t>(verdict)];
}

std::string Judgement::Reason() const {
    return findings.empty() ? "" : findings.front().what;
}

namespace {

std::string AttemptWords(const AttemptReport& r) {
    switch (r.outcome) {
        case AttemptOutcome::ANSWERED:
            return "answered";
        case AttemptOutcome::MALFORMED:
            return "a reply a panel never sends";
        case AttemptOutcome::SHORT:
            return "incomplete (" + std::to_string(r.received) + " of " + Bytes(r.expected) + ")";
        case AttemptOutcome::SILENT:
            return "no answer";
        case AttemptOutcome::REFUSED:
            return "the port refused the read";
        case AttemptOutcome::STOPPED:
            return "stopped";
        case AttemptOutcome::WITHHELD:
            return "not sent (stopping)";
        case AttemptOutcome::NOT_SENT:
            break;
    }
    return "not sent";
}

}  // namespace

std::string Judgement::Summary() const {
    std::string before;
    for (const AttemptReport& r : attempts) {
        if (r.number != answered_on) {
            before += (before.empty() ? "" : ", ") + ("attempt " + std::to_string(r.number) + ": ") +
                      AttemptWords(r);
        }
    }
    if (answered_on == 0) {
        return verdict == Verdict::FAILED && !findings.empty() ? findings.front().what : before;
    }
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f ms", reply_ms.value_or(0.0));
    std::string text =
        "answered on attempt " + std::to_string(answered_on) + " of " + std::to_string(attempts_allowed);
    text += reply_to != answered_on
                ? " with attempt " + std::to_string(reply_to) + "'s reply, " + ms + " after it was sent"
                : " after " + std::string(ms);
    return before.empty() ? text : text + " (" + before + ")";
}

}  // namespace zorfr::cli::judge
