/*
 * Weighs the driver's result for a request against the trace of its line and gives a verdict with
 * its findings. Judge has the ledger match replies to commands, picks the attempt whose reply the
 * driver took, looks for something wrong with that reply, and only then decides, since the verdict
 * depends on what was found. The replies still owed pass from one call to the next in owed_, so
 * requests must be judged in the order they were made. Reason and Summary put the finished
 * judgement into words.
 */
#include "tools/cli/judge/judge.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tools/cli/judge/findings.h"
#include "tools/cli/judge/ledger.h"

namespace zorfr::cli::judge {
namespace {

using trace::Attempt;
using trace::ReadEnd;
using trace::RequestTrace;

// Whether the attempt went out is settled first, because how its read ended says something about a
// panel only if a command was sent. A full count of bytes is not yet an answer: without a known
// shape, or with bytes that do not fit it, the attempt is MALFORMED.
AttemptOutcome OutcomeOf(const Attempt& attempt, const std::optional<ReplyShape>& shape) {
    if (attempt.withheld) {
        return AttemptOutcome::WITHHELD;
    }
    if (!attempt.sent) {
        return AttemptOutcome::NOT_SENT;
    }
    switch (attempt.End()) {
        case ReadEnd::COMPLETE:
            // Only the first shape->length bytes are tested: if the shape has 5 and 7 arrived, the
            // last 2 do not affect the outcome.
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

void Add(std::vector<Finding>& findings, const std::optional<Finding>& finding) {
    if (finding) {
        findings.push_back(*finding);
    }
}

// The order of the tests sets the priority: an interruption outranks whatever the driver reported,
// and a failure outranks a wrong reply. A rejection is believed only if the reply behind it was in
// order; otherwise it is SUSPECT, like a value with a wrong reply. A result other than 1 or 2 is
// handled as 0.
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

// The reply the driver took: which attempt's, after how long, and what is wrong with it, if anything.
std::optional<Finding> TakeReply(Judgement& j, const Analysis& a, const Attempt& accepted, int32_t result) {
    const Taken taken = TakenReply(a, accepted);
    j.answered_on = accepted.number;
    j.reply_to = accepted.number;
    j.reply_ms = accepted.ReplyEndMs() - accepted.sent_ms;
    // Debts below a.carried belong to earlier requests, whose attempt numbers mean nothing here,
    // so for those the values set above stay. Otherwise the reply is credited to the command it
    // paid for. If attempt 1 went out at 0 ms and attempt 2 at 1000 ms, and the reply taken on
    // attempt 2 arrived at 1020 ms but pays attempt 1, reply_to becomes 1 and reply_ms 1020, not
    // 20.
    if (taken.debt && *taken.debt >= a.carried) {
        const Debt& d = a.debts[*taken.debt];
        j.reply_to = d.attempt;
        j.reply_ms = ArrivalOf(a, a.tokens[*taken.token]) - d.sent_ms;
    }
    std::optional<Finding> wrong = JudgeTaken(a, taken, accepted);
    // A rejection drawn from a wrong reply gets its own problem, with the original words kept in
    // brackets; Decide then makes it SUSPECT instead of REJECTED.
    if (wrong && result == 1) {
        wrong =
            Make(Problem::UNCLEAR_REFUSAL, "refused with a reply a panel never sends (" + wrong->what + ")");
    }
    return wrong;
}

// The reason for the verdict first, then the notes.
std::vector<Finding> Findings(const Judgement& j, const Analysis& a, const RequestTrace& request,
                              const std::optional<Finding>& wrong) {
    std::vector<Finding> findings;
    if (j.verdict == Verdict::INTERRUPTED) {
        findings.push_back(Make(Problem::INTERRUPTED, "interrupted"));
    } else if (j.verdict == Verdict::FAILED) {
        findings.push_back(FailureReason(j, a));
    }
    // For a SUSPECT verdict this comes first and so becomes the Reason. It is empty for a failed
    // request, as Judge examines no reply when the result is 2.
    Add(findings, wrong);
    if (j.verdict != Verdict::FAILED) {
        Add(findings, LateFinding(j));
    }
    Add(findings, LineErrorFinding(request));
    Add(findings, UnaskedFinding(a));
    return findings;
}

}  // namespace

Judgement LineJudge::Judge(const RequestTrace& request, const DriverOutcome& outcome) {
    // The age of old debts is measured at the start of this request, so one that expires while it
    // runs still takes part in the matching.
    const Analysis a = Analyse(request, StillOwed(request.start_ms));
    Judgement j;
    j.attempts_allowed = settings_.attempts_allowed;
    j.attempts = AttemptReports(request, a.shape);
    j.timeout_ms = request.attempts.empty() ? 0 : request.attempts.front().TimeoutMs();
    j.late_ms = Lateness(a);
    const Attempt* accepted = outcome.result != 2 ? Accepted(request) : nullptr;
    std::optional<Finding> wrong = accepted ? TakeReply(j, a, *accepted, outcome.result) : std::nullopt;
    // Asked only when nothing is wrong yet, so that a fault already found in the reply is not
    // replaced.
    if (outcome.result == 0 && !wrong) {
        wrong = NotUnderstood(outcome);
    }
    j.verdict = Decide(request, outcome, wrong);
    j.findings = Findings(j, a, request, wrong);
    // a.owed holds indices into a.debts, which has the carried debts first and then this request's
    // own, so the new list stays oldest first. With three debts and a.owed of 0 and 2, the first
    // and third are kept. A settled request leaves nothing owed.
    owed_.clear();
    for (std::size_t d = 0; d < a.owed.size() && !request.settled; ++d) {
        owed_.push_back(a.debts[a.owed[d]]);
    }
    return j;
}

std::vector<Debt> LineJudge::StillOwed(double now_ms) const {
    std::vector<Debt> owed;
    for (const Debt& d : owed_) {
        if (now_ms - d.sent_ms <= settings_.owed_for_ms) {
            // Copied field by field to set the sixth to false: the ledger gives true to the debts
            // of the request being analysed, and these are from earlier ones.
            owed.push_back(Debt{d.label, d.attempt, d.sent_ms, d.gave_up_ms, d.shape, false, d.timed_out});
        }
    }
    return owed;
}

// A good answer at the end is not enough: if attempt 1 was silent and attempt 2 answered, this is
// still true, because the reply to attempt 1 may yet come. Attempts that were not sent do not
// count.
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
    // Indexed by the enum's value, so the names must keep the order of Verdict, and a new verdict
    // needs its name at the same place.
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

// Attempts other than the one that answered are listed in brackets at the end. A late reply reads
// "answered on attempt 2 of 4 with attempt 1's reply, 1020.0 ms after it was sent (attempt 1: no
// answer)".
std::string Judgement::Summary() const {
    std::string before;
    for (const AttemptReport& r : attempts) {
        if (r.number != answered_on) {
            before += (before.empty() ? "" : ", ") + ("attempt " + std::to_string(r.number) + ": ") +
                      AttemptWords(r);
        }
    }
    // With no reply taken, answered_on matches no attempt and the list covers them all; a failure
    // gives its reason instead. The text is empty if there were no attempts and no failure.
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
