#include "tools/judge/judge.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tools/judge/findings.h"
#include "tools/judge/ledger.h"

namespace zorfr::judge {
namespace {

// The horizon is longer than the latest reply seen by this much.
constexpr double HORIZON_OVER_LATE = 1.5;
// A reply sooner than the panel's soonest by more than this (and this part of it) is early: a panel's time
// to answer wavers by a few ms, a late reply lands anywhere in the read.
constexpr double EARLY_MARGIN_MS = 10;
constexpr double EARLY_FRACTION = 0.1;
// Sooner than this part of the panel's soonest, a reply is no answer of its own, doubtful line or not.
constexpr double MUCH_EARLIER_FRACTION = 0.5;
// A reply nobody asked for leaves its shape doubtful this many times as long as the line had been without
// one (at least a horizon): replies later than any horizon come as far apart as they are late.
constexpr double STRAY_DOUBT_OVER_GAP = 4;
// A panel answers within this many times its soonest reply (and ANSWER_SLACK_MS more).
constexpr double ANSWER_SPREAD = 2;

// Bytes that are no reply but fewer than one of `shape` and end a line as a reply does: where two replies
// meet on the line, the one that began later loses its front characters and comes as such a rest.
bool ReplyRest(const Analysis& a, const Token& token, const ReplyShape& shape) {
    return token.kind != TokenKind::REPLY && token.end - token.begin < shape.length &&
           TokenBytes(a, token).find('\r') != std::string_view::npos;
}

Finding RestFinding(const Token& rest) {
    return Make(Problem::TWO_REPLIES, "the rest of another reply came behind the one taken (" +
                                          Bytes(rest.end - rest.begin) +
                                          "): the one taken may not be this command's");
}

// The bytes of the reply the driver took.
std::string_view TakenBytes(const Analysis& a, const trace::Attempt& accepted) {
    const Taken taken = TakenReply(a, accepted);
    return std::string_view(a.stream.bytes).substr(taken.begin, taken.end - taken.begin);
}

// How long after its command a panel whose soonest reply came after `soonest_ms` may answer.
double AnswerLimit(double soonest_ms) {
    return ANSWER_SPREAD * soonest_ms + ANSWER_SLACK_MS;
}

using trace::Attempt;
using trace::ReadEnd;
using trace::RequestTrace;

// The withheld test goes first so that an attempt held back on stopping keeps its own outcome and
// is not reported as merely not sent.
AttemptOutcome OutcomeOf(const Attempt& attempt, const std::optional<ReplyShape>& shape) {
    if (attempt.withheld) {
        return AttemptOutcome::WITHHELD;
    }
    if (!attempt.sent) {
        return AttemptOutcome::NOT_SENT;
    }
    switch (attempt.End()) {
        case ReadEnd::COMPLETE:
            // Only the shape's own length is compared, so bytes read beyond it do not make a reply
            // malformed. Without a known shape nothing can be checked, and a complete read counts
            // as malformed.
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
    // The count alone decides here; whether the bytes are well formed is left to JudgeTaken. The
    // pointer refers into the request and is good only as long as its attempts are.
    for (const Attempt& attempt : request.attempts) {
        // Bytes read for an attempt whose command never went out answer nothing of this request's.
        if (attempt.sent && attempt.End() == ReadEnd::COMPLETE) {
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

Verdict Decide(const RequestTrace& request, const DriverOutcome& outcome,
               const std::optional<Finding>& wrong) {
    if (request.stopped) {
        return Verdict::INTERRUPTED;
    }
    if (outcome.result == RESULT_FAILED) {
        return Verdict::FAILED;
    }
    if (outcome.result == RESULT_REJECTED) {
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
    if (taken.debt && *taken.debt >= a.carried) {
        const Debt& d = a.debts[*taken.debt];
        j.reply_to = d.attempt;
        j.reply_ms = ArrivalOf(a, a.tokens[*taken.token]) - d.sent_ms;
    }
    std::optional<Finding> wrong = JudgeTaken(a, taken, accepted);
    if (wrong && result == RESULT_REJECTED) {
        wrong =
            Make(Problem::UNCLEAR_REFUSAL, "refused with a reply a panel never sends (" + wrong->what + ")");
    }
    return wrong;
}
// The taken reply, taken for its attempt's own without the panel's answer time to tell, read as the first
// unanswered attempt's: how long after that one's command it came.
std::optional<double> EarlierReading(const Analysis& a, const Attempt& accepted) {
    if (!a.ambiguous || a.debts.size() <= a.carried || a.debts[a.carried].attempt >= accepted.number) {
        return std::nullopt;
    }
    const Taken taken = TakenReply(a, accepted);
    return taken.token
               ? std::optional<double>(ArrivalOf(a, a.tokens[*taken.token]) - a.debts[a.carried].sent_ms)
               : std::nullopt;
}

// The reason for the verdict first, then the notes.
std::vector<Finding> Findings(const Judgement& j, const Analysis& a, const RequestTrace& request,
                              const std::optional<Finding>& wrong, std::optional<double> panel_late_ms) {
    std::vector<Finding> findings;
    if (j.verdict == Verdict::INTERRUPTED) {
        findings.push_back(Make(Problem::INTERRUPTED, "interrupted"));
    } else if (j.verdict == Verdict::FAILED) {
        findings.push_back(FailureReason(j, a, panel_late_ms));
    }
    Add(findings, wrong);
    if (j.verdict != Verdict::FAILED) {
        const std::optional<Finding> late = LateFinding(j);
        Add(findings, late);
        if (!late && !wrong) {
            Add(findings, PiecesFinding(j, request));
        }
    }
    Add(findings, LineErrorFinding(request));
    Add(findings, UnaskedFinding(a));
    return findings;
}

// The rest of another reply behind the one taken, within the command's reply window: the two met on the
// line, and the one taken may be the other's.
std::optional<Finding> RestBehind(const Analysis& a, const Attempt& accepted) {
    const Taken taken = TakenReply(a, accepted);
    for (const Token& token : a.tokens) {
        if (token.begin >= taken.end && ArrivalOf(a, token) <= ReplyWindowEnd(accepted) &&
            ReplyRest(a, token, *a.shape)) {
            return RestFinding(token);
        }
    }
    return std::nullopt;
}

}  // namespace

Judgement LineJudge::Judge(const RequestTrace& request, const DriverOutcome& outcome) {
    if (request.start_ms != judged_start_) {
        Expire(request.start_ms);
    }
    first_start_ms_ = first_start_ms_ < 0 ? request.start_ms : first_start_ms_;
    carried_ = Carried(request);
    judged_start_ = request.start_ms;
    const Analysis a = AnalyseGrowing(request, carried_);
    revision_ = SecondReply(a);
    Judgement j;
    j.attempts_allowed = settings_.attempts_allowed;
    j.attempts = AttemptReports(request, a.shape);
    j.timeout_ms = request.attempts.empty() ? 0 : request.attempts.front().TimeoutMs();
    j.late_ms = Lateness(a);
    const Attempt* accepted = outcome.result != RESULT_FAILED ? Accepted(request) : nullptr;
    std::optional<Finding> wrong = accepted ? TakeReply(j, a, *accepted, outcome.result) : std::nullopt;
    j.or_earlier_ms = accepted ? EarlierReading(a, *accepted) : std::nullopt;
    if (outcome.result == RESULT_OK && !wrong) {
        wrong = NotUnderstood(outcome);
    }
    // Done without a whole reply on the line: whatever the driver gave, it was not a reply to this request.
    if (outcome.result == RESULT_OK && !accepted && !wrong) {
        wrong = Make(Problem::NO_REPLY_TAKEN, "the driver said done, but no whole reply came for it to take");
    }
    // A panel that was not there and answers now may be another's late reply landing in its read: its first
    // answer is not trusted; the next, when it is the same answer as soon (see Differs). So is a panel whose
    // answer time is not known yet, answering only after a try without an answer, where a reply of its shape
    // may still come: "it answers late" fits another's late replies landing in its read as well.
    // Sooner than the panel ever answers, on a line where a reply later than any horizon may still come: its
    // own may never come (a panel busy with a late answer lets commands go), so no second reply clears it.
    // Much later than it answers, on such a line or while a panel taken as absent may still answer one of its
    // shape, it is as doubtful: its own was lost and another's came in its place, which no second reply need
    // show (the next command's read may take that one).
    const double taken_after = accepted ? accepted->ReplyEndMs() - accepted->sent_ms : 0;
    const bool doubtful = accepted && !wrong && a.shape && Doubtful(*a.shape, request.start_ms);
    const bool early = accepted && !wrong && a.shape && Early(*a.shape, taken_after) &&
                       (doubtful || MuchEarlier(*a.shape, taken_after));
    const bool later = accepted && !wrong && a.shape && !early && InFlight(*a.shape, request.start_ms) &&
                       MuchLater(*a.shape, taken_after);
    if (early || later) {
        wrong = Make(Problem::STALE, std::string(early ? "came sooner" : "came much later") + " than panel " +
                                         a.shape->panel + " answers (after " +
                                         std::to_string(static_cast<long>(taken_after + 0.5)) +
                                         " ms), where a late reply may still come: may be another command's");
    }
    if (accepted && !wrong && a.shape) {
        wrong = RestBehind(a, *accepted);
    }
    if (accepted && !wrong && a.shape) {
        wrong = Differs(a, *accepted);
    }
    first_answer_.reset();
    j.read_again = early || later;
    // Only after tries that brought nothing at all: a panel that answered a try in part is there.
    const bool silent_before = std::all_of(j.attempts.begin(), j.attempts.end(), [&](const AttemptReport& r) {
        return r.number >= j.answered_on || r.outcome == AttemptOutcome::SILENT;
    });
    const bool retried = silent_before && (j.reply_to != j.answered_on || j.or_earlier_ms.has_value());
    const bool unproven = accepted && !wrong && a.shape && retried && !AnswersWithin(request) &&
                          !SeenLate(a.shape->panel) && InFlight(*a.shape, request.start_ms);
    // No second reply behind it clears it: a panel that is not there sends none.
    if (accepted && !wrong && a.shape && (absent_.count(a.shape->panel) > 0 || unproven)) {
        wrong =
            absent_.count(a.shape->panel) > 0
                ? Make(Problem::REAPPEARED, "panel " + a.shape->panel +
                                                " had not answered before (taken as absent): this may be "
                                                "another panel's late reply")
                : Make(Problem::STALE, "panel " + a.shape->panel +
                                           " answered only after a try without an answer, and not before in "
                                           "this run, where a late reply may still come: may be another "
                                           "command's");
        first_answer_ = FirstAnswer{accepted->command, std::string(TakenBytes(a, *accepted)), taken_after,
                                    absent_.count(a.shape->panel) > 0};
        j.read_again = true;
    }
    j.verdict = Decide(request, outcome, wrong);
    j.findings = Findings(j, a, request, wrong, a.shape ? SeenLate(a.shape->panel) : std::nullopt);
    j.line_busy = !PurgedBytes(a).empty() || UnaskedFinding(a).has_value();
    Learn(a, request);
    window_.reset();
    if (accepted && a.shape) {
        window_ = Window{*a.shape, request.label, ReplyWindowEnd(*accepted), j.good()};
    }
    // Maybe late is late enough not to take the panel's silence for absence.
    if (j.or_earlier_ms && a.shape) {
        seen_late_[a.shape->panel] = std::max(seen_late_[a.shape->panel], *j.or_earlier_ms);
    }
    // An early reply suspected for that alone still teaches how soon the panel can answer: else one slow
    // first answer would make every later one early.
    const bool soonest_only = early && j.findings.size() > 0 && j.findings.front().problem == Problem::STALE;
    if ((j.good() || soonest_only) && j.answered_on == 1 && j.reply_to == 1 && j.reply_ms && a.shape) {
        const auto key = std::make_pair(a.shape->panel, a.shape->length);
        const auto found = soonest_.find(key);
        soonest_[key] = found == soonest_.end() ? *j.reply_ms : std::min(found->second, *j.reply_ms);
    }
    return j;
}

// How soon the request's panel answers, with room to waver: from its own soonest reply of the length (how
// soon another panel answers tells nothing of this one's); none before it has answered.
std::optional<double> LineJudge::AnswersWithin(const RequestTrace& request) const {
    const std::optional<ReplyShape> shape = RequestShape(request);
    return shape ? AnswersBy(*shape) : std::nullopt;
}

bool LineJudge::MuchEarlier(const ReplyShape& shape, double reply_ms) const {
    const std::optional<double> soonest = SoonestMs(shape);
    return soonest && reply_ms < MUCH_EARLIER_FRACTION * *soonest;
}

std::optional<double> LineJudge::SoonestMs(const ReplyShape& shape) const {
    const auto found = soonest_.find(std::make_pair(shape.panel, shape.length));
    return found != soonest_.end() ? std::optional<double>(found->second) : std::nullopt;
}

std::optional<double> LineJudge::AnswersBy(const ReplyShape& shape) const {
    const std::optional<double> soonest = SoonestMs(shape);
    return soonest ? std::optional<double>(AnswerLimit(*soonest)) : std::nullopt;
}

// The answer after a panel's first answer since it was taken as absent, when that one was judged last: it
// must be the same reply, as soon after its command (within a panel's spread), or one of the two was not
// the panel's.
std::optional<Finding> LineJudge::Differs(const Analysis& a, const Attempt& accepted) const {
    if (!first_answer_ || first_answer_->command != accepted.command) {
        return std::nullopt;
    }
    const std::string_view reply = TakenBytes(a, accepted);
    const double after = accepted.ReplyEndMs() - accepted.sent_ms;
    const double sooner = std::min(after, first_answer_->after_ms);
    const double later = std::max(after, first_answer_->after_ms);
    if (reply == first_answer_->reply && later <= AnswerLimit(sooner)) {
        return std::nullopt;
    }
    return Make(Problem::REAPPEARED,
                "panel " + a.shape->panel + " had not answered before" +
                    (first_answer_->absent ? " (taken as absent)" : "") + ", and its next answer is " +
                    (reply == first_answer_->reply ? "as its first but not as soon" : "not as its first") +
                    ": one of them may be another panel's late reply");
}

bool LineJudge::MuchLater(const ReplyShape& shape, double reply_ms) const {
    const std::optional<double> by = AnswersBy(shape);
    return by && reply_ms > *by;
}

bool LineJudge::Early(const ReplyShape& shape, double reply_ms) const {
    const std::optional<double> soonest = SoonestMs(shape);
    return soonest && reply_ms < *soonest - std::max(EARLY_MARGIN_MS, EARLY_FRACTION * *soonest);
}

std::optional<Finding> LineJudge::TakeRevision() {
    std::optional<Finding> revision;
    revision.swap(revision_);
    return revision;
}

// A reply of the shape the reading before took, that no command of this request owns, and that came in the
// purge before this request's command or within the reading's reply window: one of the two was not its.
std::optional<Finding> LineJudge::SecondReply(const Analysis& a) const {
    if (!window_ || !window_->good) {
        return std::nullopt;
    }
    const double first_sent = a.debts.size() > a.carried ? a.debts[a.carried].sent_ms : a.horizon_ms * 1e9;
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        const Token& token = a.tokens[t];
        const double at = ArrivalOf(a, token);
        const bool unowned = !a.paid[t] || a.debts[*a.paid[t]].absent;
        if (token.kind == TokenKind::REPLY && unowned && (at <= first_sent || at <= window_->until_ms) &&
            WellFormed(window_->shape, TokenBytes(a, token))) {
            return Make(Problem::TWO_REPLIES, "another reply like the one taken came after it (" +
                                                  Bytes(token.end - token.begin) +
                                                  "): the one taken may not be this command's");
        }
        if (at <= first_sent && at <= window_->until_ms && ReplyRest(a, token, window_->shape)) {
            return RestFinding(token);
        }
    }
    return std::nullopt;
}

void LineJudge::AddDoubt(const ReplyShape& shape, double until_ms) {
    std::erase_if(
        doubts_, [&](const DoubtfulShape& d) { return d.until_ms <= until_ms && SameShape(d.shape, shape); });
    doubts_.push_back({shape, until_ms});
}

void LineJudge::Expire(double now_ms) {
    for (const Debt& d : owed_) {
        if (now_ms - d.sent_ms > HorizonMs() && !d.absent && !Absent(d.panel, now_ms)) {
            AddDoubt(d.shape, d.sent_ms + 2 * HorizonMs());
        }
    }
}

bool LineJudge::Doubtful(const ReplyShape& shape, double now_ms) const {
    const bool doubt = std::any_of(doubts_.begin(), doubts_.end(), [&](const DoubtfulShape& d) {
        return d.until_ms > now_ms && SameShape(d.shape, shape);
    });
    // A debt past its horizon that no request has taken off the ledger yet.
    return doubt || std::any_of(owed_.begin(), owed_.end(), [&](const Debt& d) {
               return now_ms - d.sent_ms > HorizonMs() && !d.absent && !Absent(d.panel, now_ms) &&
                      SameShape(d.shape, shape);
           });
}

bool LineJudge::InFlight(const ReplyShape& shape, double now_ms) const {
    const std::vector<Debt> owed = OwedFromEarlier(now_ms);
    const bool owing =
        std::any_of(owed.begin(), owed.end(), [&](const Debt& d) { return SameShape(d.shape, shape); });
    const bool absent = std::any_of(asked_.begin(), asked_.end(), [&](const auto& entry) {
        return absent_.count(entry.first) > 0 &&
               std::any_of(entry.second.begin(), entry.second.end(),
                           [&](const ReplyShape& s) { return SameShape(s, shape); });
    });
    return owing || absent || Doubtful(shape, now_ms);
}

std::optional<double> LineJudge::SeenLate(const std::string& panel) const {
    const auto found = seen_late_.find(panel);
    return found != seen_late_.end() ? std::optional<double>(found->second) : std::nullopt;
}

// What the request leaves owed, and what it says about the panels: how late replies came, and which panel
// taken as absent has answered after all.
void LineJudge::Learn(const Analysis& a, const RequestTrace& request) {
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        // A reply nobody asked for may be one later than any horizon: more of its kind may follow.
        if (a.tokens[t].kind == TokenKind::REPLY && (!a.paid[t] || a.debts[*a.paid[t]].absent)) {
            const double arrival = ArrivalOf(a, a.tokens[t]);
            const double gap = arrival - (last_stray_ms_ >= 0 ? last_stray_ms_ : first_start_ms_);
            AddDoubt(a.shapes[a.tokens[t].shape],
                     arrival + std::min(std::max(HorizonMs(), STRAY_DOUBT_OVER_GAP * gap),
                                        settings_.absent_recheck_ms));
            last_stray_ms_ = std::max(last_stray_ms_, arrival);
        }
        if (!a.paid[t]) {
            continue;
        }
        const Debt& d = a.debts[*a.paid[t]];
        const double arrival = ArrivalOf(a, a.tokens[t]);
        if (arrival > d.gave_up_ms && d.timed_out && !d.absent) {
            seen_late_[d.panel] = std::max(seen_late_[d.panel], arrival - d.sent_ms);
        }
        const bool earlier = *a.paid[t] < a.carried && (!a.shape || d.panel != a.shape->panel);
        if (!earlier || arrival <= d.gave_up_ms || !d.timed_out) {
            absent_.erase(d.panel);
            continue;
        }
        // A late reply of an earlier panel: any of those it could be is looked at again.
        for (const std::size_t other : CouldPay(a, a.tokens[t])) {
            const Debt& o = a.debts[other];
            if (other < a.carried && (!a.shape || o.panel != a.shape->panel) &&
                (o.absent || other == *a.paid[t])) {
                late_panels_[o.panel] = std::max(late_panels_[o.panel], arrival - o.sent_ms);
                absent_.erase(o.panel);
            }
        }
    }
    longest_late_ms_ = std::max(longest_late_ms_, LongestLate(a).value_or(0));
    if (a.shape) {
        std::vector<ReplyShape>& asked = asked_[a.shape->panel];
        if (std::none_of(asked.begin(), asked.end(),
                         [&](const ReplyShape& s) { return SameShape(s, *a.shape); })) {
            asked.push_back(*a.shape);
        }
    }
    owed_.clear();
    for (const std::size_t d : a.owed) {
        Debt debt = a.debts[d];
        debt.own = false;
        debt.absent = Absent(debt.panel, request.end_ms);
        if (request.end_ms - debt.sent_ms <= a.horizon_ms) {
            owed_.push_back(debt);
        } else if (!debt.absent) {
            AddDoubt(debt.shape, debt.sent_ms + 2 * a.horizon_ms);
        }
    }
}

// Learns again from the request judged last, whose trace may hold more arrivals by now. For any
// other request it does nothing, because carried_ would not belong to it.
void LineJudge::Update(const RequestTrace& request) {
    if (request.start_ms == judged_start_) {
        Learn(AnalyseGrowing(request, carried_), request);
    }
}

std::vector<Debt> LineJudge::Carried(const RequestTrace& request) const {
    return request.start_ms == judged_start_ ? carried_ : OwedFromEarlier(request.start_ms);
}

// The horizon, grown by what the request shows: a reply later than the horizon allowed so far stretches it
// for every command of the request, and may pay one of them after all.
Analysis LineJudge::AnalyseGrowing(const RequestTrace& request, const std::vector<Debt>& carried) const {
    double horizon = HorizonMs();
    const std::optional<double> within = AnswersWithin(request);
    Analysis a = Analyse(request, carried, horizon, within);
    for (int round = 0; round < 3 && HORIZON_OVER_LATE * LongestLate(a).value_or(0) > horizon; ++round) {
        horizon = HORIZON_OVER_LATE * LongestLate(a).value_or(0);
        a = Analyse(request, carried, horizon, within);
    }
    return a;
}

Owed LineJudge::OwedAt(const RequestTrace& request, double now_ms, bool absent_too) const {
    const Analysis a = AnalyseGrowing(request, Carried(request));
    Owed owed;
    for (const std::size_t d : a.owed) {
        const Debt& debt = a.debts[d];
        const bool absent = debt.own ? Absent(debt.panel, now_ms) : debt.absent;
        const double until = HorizonFrom(a, debt) + a.horizon_ms;
        if (until > now_ms && (absent_too || !absent)) {
            owed.debts.push_back(debt);
            owed.until_ms = std::max(owed.until_ms, until);
        }
    }
    return owed;
}

bool LineJudge::StrayReply(const RequestTrace& request) const {
    const Analysis a = AnalyseGrowing(request, Carried(request));
    for (std::size_t t = 0; t < a.tokens.size(); ++t) {
        if (a.tokens[t].kind == TokenKind::REPLY && !a.paid[t]) {
            return true;
        }
    }
    return false;
}

double LineJudge::HorizonMs() const {
    // The setting is a floor: with 3000 set, a longest delay of 1000 leaves 3000, and one of 4000
    // gives 6000.
    return std::max(settings_.horizon_ms, HORIZON_OVER_LATE * longest_late_ms_);
}

// A mark stops counting once absent_recheck_ms has passed, but stays in the map. Judge looks in
// the map directly, so a panel with an expired mark is still reported as reappeared when it
// answers.
bool LineJudge::Absent(const std::string& panel, double now_ms) const {
    const auto found = absent_.find(panel);
    return found != absent_.end() && now_ms - found->second < settings_.absent_recheck_ms;
}

std::map<std::string, double> LineJudge::TakeLatePanels() {
    std::map<std::string, double> panels;
    // The swap leaves late_panels_ empty, so each recorded delay is handed out once.
    panels.swap(late_panels_);
    return panels;
}

std::vector<Debt> LineJudge::OwedFromEarlier(double now_ms) const {
    std::vector<Debt> owed;
    for (Debt d : owed_) {
        if (now_ms - d.sent_ms <= HorizonMs()) {
            d.absent = Absent(d.panel, now_ms);
            owed.push_back(d);
        }
    }
    return owed;
}

std::string Owed::Panels() const {
    std::vector<std::string> panels;
    for (const Debt& d : debts) {
        if (std::find(panels.begin(), panels.end(), d.panel) == panels.end()) {
            panels.push_back(d.panel);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == panels.size() ? " and " : ", ") + panels[i];
    }
    return text;
}

double ReplyWindowEnd(const Attempt& attempt) {
    return attempt.sent_ms + attempt.TimeoutMs() + REPLY_WINDOW_EXTRA_MS;
}

// One sent attempt without a well-formed answer is enough, even if a later attempt succeeded,
// because its reply may still be on the way.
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
    // needs a name here.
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
    if (or_earlier_ms) {
        char earlier[32];
        std::snprintf(earlier, sizeof earlier, "%.1f ms", *or_earlier_ms);
        text += ", or with attempt " + std::to_string(attempts.empty() ? 1 : attempts.front().number) +
                "'s reply, " + earlier + " after it was sent";
    }
    return before.empty() ? text : text + " (" + before + ")";
}

}  // namespace zorfr::judge
