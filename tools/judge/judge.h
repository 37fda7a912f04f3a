// What the trace of a request says about the reading the driver gave: which attempt answered and when,
// why the others did not, and whether the reply the driver took was one a panel sends. A value is good only
// when its reply was well-formed and was this request's own; otherwise it is suspect, with the reason.
//
// The judge keeps the ledger of the replies owed on the line from one request to the next (see ledger.h):
// every command that got no whole reply of its own owes one until bytes that account for it have come, or
// until its late horizon has passed. While one is owed, a reply that could be its is suspect. A panel that
// never answers at all is learned as absent, so that it is not waited for every time.
//
// A debt that runs out unpaid, or a reply nobody asked for, leaves the line doubtful for a horizon: a reply
// later than any horizon may still come, so a reading of that shape is trusted only once its own reply's
// time has passed with no second reply of its shape behind the one taken (the watch looks that long).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panel/commands.h"
#include "tools/judge/ledger.h"
#include "tools/judge/reply_shape.h"
#include "tools/trace/request_trace.h"

namespace zorfr::judge {

struct DriverOutcome {
    int32_t result = RESULT_OK;  // the driver's: done, rejected or failed
    std::vector<bool> stored;    // for each value the request gives, whether the driver stored one
};

enum class Verdict { GOOD, SUSPECT, FAILED, REJECTED, INTERRUPTED };

enum class Problem {
    NO_ANSWER,
    INCOMPLETE,
    ECHO,  // the command's own bytes came back where the reply should be
    JUNK_BEFORE,
    EARLIER_TAIL,  // the rest of an earlier reply in front of this one
    WRONG_TERMINATOR,
    BAD_CHARACTERS,
    BAD_FIELD,
    NOT_UNDERSTOOD,
    STALE,         // may be the late reply to an earlier request
    TWO_REPLIES,   // another reply that could be this command's came as well
    REAPPEARED,    // the first answer of a panel taken as absent: it may be another's late reply
    OTHER_SCREEN,  // a screen whose heading names another page, screen or panel
    LATE,
    PIECES,  // the reply came in pieces, and whole only after the reply timeout
    LINE_ERRORS,
    UNASKED,
    UNCLEAR_REFUSAL,
    UNKNOWN_COMMAND,
    NO_REPLY_TAKEN,  // the driver said done, but no whole reply came for it to take
    INTERRUPTED,
};

struct Finding {
    Problem problem;
    std::string what;   // "incomplete reply (3 of 5 bytes)"
    std::string check;  // "check the line settings (baud, parity) and the reply timeout"
};

enum class AttemptOutcome { ANSWERED, MALFORMED, SHORT, SILENT, REFUSED, STOPPED, WITHHELD, NOT_SENT };

struct AttemptReport {
    int number = 0;
    AttemptOutcome outcome = AttemptOutcome::SILENT;
    std::size_t received = 0;
    std::size_t expected = 0;
    double reply_ms = 0;  // from the command to the end of its last read
    uint32_t timeout_ms = 0;
};

struct Judgement {
    Verdict verdict = Verdict::GOOD;
    int answered_on = 0;  // the attempt whose reply the driver took; 0 for none
    int reply_to = 0;     // the attempt whose command that reply answered, as the line's order tells
    int attempts_allowed = EXCHANGE_ATTEMPTS;
    std::optional<double> reply_ms;  // of the reply the driver took, after the command it answered
    std::optional<double> late_ms;   // how long the first reply that came after its attempt gave up took
    // The reply taken on a retry may as well have been the first attempt's, this long after it (the panel's
    // answer time not known yet to tell).
    std::optional<double> or_earlier_ms;
    uint32_t timeout_ms = 0;  // the reply timeout the reads waited with
    std::vector<AttemptReport> attempts;
    std::vector<Finding> findings;  // the first is the reason for the verdict; the rest are notes
    bool line_busy = false;         // bytes nobody asked for came (a purge threw some away, or more came)
    // Suspect by circumstance alone, no evidence on the line: a read of it made again on a quiet line, and
    // judged as any, may stand in for it (a command is never sent twice, so never a write's).
    bool read_again = false;

    bool good() const { return verdict == Verdict::GOOD; }
    // The first finding's words, or "" for a good reading without notes.
    std::string Reason() const;
    // "answered on attempt 2 of 4 after 12.0 ms (attempt 1: no answer)", "no answer (4 tries)".
    std::string Summary() const;
};

std::string_view VerdictName(Verdict verdict);  // good, suspect, failed, rejected, interrupted

// A reply that comes later than this after its command's reply timeout is no reply the command waited for:
// until then a second reply of the taken one's shape tells against it.
constexpr double REPLY_WINDOW_EXTRA_MS = 100;
// When the reply window of an attempt closes: its reply timeout and REPLY_WINDOW_EXTRA_MS after its command.
double ReplyWindowEnd(const trace::Attempt& attempt);

struct JudgeSettings {
    int attempts_allowed = EXCHANGE_ATTEMPTS;
    // A reply later than this after its command is taken as lost: the horizon's least, which grows to half
    // as long again as the latest reply seen on the line.
    double horizon_ms = 5000;
    // A panel taken as absent is waited for again after this long, in case it has come.
    double absent_recheck_ms = 300000;
};

// Commands whose replies are still owed, and until when.
struct Owed {
    std::vector<Debt> debts;  // oldest first
    double until_ms = 0;      // when the last of them passes its horizon

    bool empty() const { return debts.empty(); }
    std::string Panels() const;  // "06", "05 and 06"
};

class LineJudge {
  public:
    explicit LineJudge(JudgeSettings settings = {}) : settings_(settings) {}

    Judgement Judge(const trace::RequestTrace& request, const DriverOutcome& outcome);
    // The request judged before the last one was judged good, but the last one's trace holds a second reply
    // of its shape that came before its reply timeout had passed (or that the purge before the last one's
    // command threw away): the reading is suspect after all, for this reason. Once.
    std::optional<Finding> TakeRevision();
    // What TakeRevision gives from now on: a read made again keeps what its first try's trace showed of the
    // reading before, not what its own shows of the first try.
    void SetRevision(std::optional<Finding> revision) { revision_ = std::move(revision); }
    // What would still be owed at `now_ms` after the request as its trace has it so far, before it is
    // judged: what the tool waits for before its next command. An absent panel's commands only with
    // `absent_too`.
    Owed OwedAt(const trace::RequestTrace& request, double now_ms, bool absent_too = false) const;
    // The request judged last, with what has come since it was judged (a wait after it): its replies
    // pay what they pay, and what is owed after it is owed.
    void Update(const trace::RequestTrace& request);
    // Replies still owed after the last request, an absent panel's too.
    bool AnyOwed() const { return !owed_.empty(); }
    // Whether the request's trace so far holds a well-formed reply that no command owns: one nobody asked
    // for.
    bool StrayReply(const trace::RequestTrace& request) const;
    // Whether a reply of `shape` may still come although nothing is owed for it: a debt of a panel not taken
    // as absent ran out unpaid, or a reply nobody asked for came, less than a horizon before `now_ms`.
    bool Doubtful(const ReplyShape& shape, double now_ms) const;
    // Whether anything of `shape` may still come: owed, doubtful, or asked of a panel taken as absent (which,
    // should it be there after all, answers later than any horizon).
    bool InFlight(const ReplyShape& shape, double now_ms) const;
    // Whether a reply of `shape` whole `reply_ms` after its command came sooner than its panel has ever
    // answered one in the run: it may have been on its way before the command, and the panel's own is still
    // to come.
    bool Early(const ReplyShape& shape, double reply_ms) const;
    bool MuchEarlier(const ReplyShape& shape, double reply_ms) const;
    // How soon after its command the panel has answered a reply of `shape` at the soonest, and by when after
    // its command it answers one (its spread over that); none before it has answered one.
    std::optional<double> SoonestMs(const ReplyShape& shape) const;
    std::optional<double> AnswersBy(const ReplyShape& shape) const;
    // Later than its panel answers one, with room to waver (see AnswersWithin).
    bool MuchLater(const ReplyShape& shape, double reply_ms) const;

    double HorizonMs() const;
    void set_horizon_floor_ms(double ms) { settings_.horizon_ms = ms; }

    // A panel that did not answer and sent nothing later either; absent until its re-check is due, or until a
    // reply comes that only it can have sent.
    void LearnAbsent(const std::string& panel, double now_ms) { absent_[panel] = now_ms; }
    bool Absent(const std::string& panel, double now_ms) const;
    // Taken as absent at some time in the run, its re-check due or not.
    bool WasAbsent(const std::string& panel) const { return absent_.count(panel) > 0; }
    // How late the panel's latest late reply in the run came after its command; none: never late. A panel
    // seen late is never taken as absent: its silence is lateness.
    std::optional<double> SeenLate(const std::string& panel) const;
    // Panels other than the one asked whose replies came late since the last call, each with how late.
    std::map<std::string, double> TakeLatePanels();

  private:
    // What earlier requests still wait for at `now_ms`, oldest first; a reply owed past the horizon is lost.
    std::vector<Debt> OwedFromEarlier(double now_ms) const;
    // What was owed when the request began: kept from its judgement, once it is judged.
    std::vector<Debt> Carried(const trace::RequestTrace& request) const;
    Analysis AnalyseGrowing(const trace::RequestTrace& request, const std::vector<Debt>& carried) const;
    std::optional<double> AnswersWithin(const trace::RequestTrace& request) const;
    void Learn(const Analysis& a, const trace::RequestTrace& request);
    void AddDoubt(const ReplyShape& shape, double until_ms);
    // What of owed_ has run out by the request's start: doubtful unless its panel is absent.
    void Expire(double now_ms);
    std::optional<Finding> SecondReply(const Analysis& a) const;
    std::optional<Finding> Differs(const Analysis& a, const trace::Attempt& accepted) const;

    // A shape a reply may still come in, until when.
    struct DoubtfulShape {
        ReplyShape shape;
        double until_ms;
    };
    // The reading judged last, while a second reply of its shape would still tell against it.
    struct Window {
        ReplyShape shape;
        std::string label;
        double until_ms = 0;
        bool good = false;
    };

    JudgeSettings settings_;
    std::vector<Debt> owed_;
    std::vector<Debt> carried_;  // into the request judged last
    double judged_start_ = -1;
    double longest_late_ms_ = 0;
    std::map<std::string, double> absent_;  // panel, when it was learned
    std::map<std::string, double> late_panels_;
    std::map<std::string, double> seen_late_;               // panel, how late its latest late reply came
    std::map<std::string, std::vector<ReplyShape>> asked_;  // per panel, the shapes of its commands
    std::vector<DoubtfulShape> doubts_;
    double first_start_ms_ = -1;  // of the run's first request
    double last_stray_ms_ = -1;
    // Per panel and reply length, the soonest a reply taken on the first attempt came.
    std::map<std::pair<std::string, std::size_t>, double> soonest_;
    std::optional<Window> window_;
    // The first answer of a panel taken as absent, judged last: the next answer of the panel is taken only
    // when it is the same reply at the same time after its command, as the panel's own are; two late
    // replies of another's landing so alike would take one command's retries timed to match.
    struct FirstAnswer {
        std::string command;
        std::string reply;
        double after_ms = 0;
        bool absent = false;  // the panel had been taken as absent; else it had not been heard from yet
    };
    std::optional<FirstAnswer> first_answer_;
    std::optional<Finding> revision_;
};

// Whether the tool should wait for a quiet line before its next request: some attempt ended without a
// whole, well-formed reply, so a reply (or its rest) may still be on its way.
bool ShouldSettle(const trace::RequestTrace& request);

}  // namespace zorfr::judge
