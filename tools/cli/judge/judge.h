// What the trace of a request says about the reading the driver gave: which attempt answered and when,
// why the others did not, and whether the reply the driver took was one a panel sends. A value is good only
// when its reply was well-formed and was this request's own; otherwise it is suspect, with the reason.
//
// The judge keeps count of the replies owed on the line from one request to the next (see ledger.h), until
// the tool reports the line quiet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/judge/ledger.h"
#include "tools/cli/judge/reply_shape.h"
#include "tools/cli/trace/request_trace.h"

namespace zorfr::cli::judge {

struct DriverOutcome {
    int32_t result = 0;        // the driver's: 0 done, 1 rejected, 2 failed
    std::vector<bool> stored;  // for each value the request gives, whether the driver stored one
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
    STALE,  // may be the late reply to an earlier request
    LATE,
    LINE_ERRORS,
    UNASKED,
    UNCLEAR_REFUSAL,
    UNKNOWN_COMMAND,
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
    int attempts_allowed = 4;
    std::optional<double> reply_ms;  // of the reply the driver took, after the command it answered
    std::optional<double> late_ms;   // how long the first reply that came after its attempt gave up took
    uint32_t timeout_ms = 0;         // the reply timeout the reads waited with
    std::vector<AttemptReport> attempts;
    std::vector<Finding> findings;  // the first is the reason for the verdict; the rest are notes

    bool good() const { return verdict == Verdict::GOOD; }
    // The first finding's words, or "" for a good reading without notes.
    std::string Reason() const;
    // "answered on attempt 2 of 4 after 12.0 ms (attempt 1: no answer)", "no answer (4 tries)".
    std::string Summary() const;
};

std::string_view VerdictName(Verdict verdict);  // good, suspect, failed, rejected, interrupted

struct JudgeSettings {
    int attempts_allowed = 4;
    double owed_for_ms = 5000;  // a reply owed longer than this is taken as lost
};

class LineJudge {
  public:
    explicit LineJudge(JudgeSettings settings = {}) : settings_(settings) {}

    Judgement Judge(const trace::RequestTrace& request, const DriverOutcome& outcome);
    // The line was seen quiet (the tool waited): no reply is owed any more.
    void LineQuiet() { owed_.clear(); }
    // Replies still owed after the last request: the next reading may be taken for one of them.
    bool Owes() const { return !owed_.empty(); }

  private:
    // What earlier requests still wait for at `now_ms`, oldest first; a reply owed too long is lost.
    std::vector<Debt> StillOwed(double now_ms) const;

    JudgeSettings settings_;
    std::vector<Debt> owed_;
};

// Whether the tool should wait for a quiet line before its next request: some attempt ended without a
// whole, well-formed reply, so a reply (or its rest) may still be on its way.
bool ShouldSettle(const trace::RequestTrace& request);

}  // namespace zorfr::cli::judge
