#include "tools/judged_call/line_watch.h"

#include <algorithm>
#include <cmath>

#include "panel/commands.h"
#include "tools/common/session.h"
#include "tools/judge/ledger.h"

namespace zorfr::judged_call {
namespace {

// Once nothing is owed, a little longer for bytes right behind the last reply (the rest of it, an echo's).
constexpr uint32_t AFTER_PAID_MS = 20;
// A reply that trails the one taken comes within its own time on the wire and a panel's think time.
constexpr double TRAILING_EXTRA_MS = 100;
// A wait that bytes keep from ending (a babbling panel) ends at this many times as long as it should last.
constexpr uint32_t WAIT_LIMIT_OVER_EXPECTED = 4;

// How long the line must stay quiet after a request before no reply of it can still come: a reply timeout,
// and more when the driver took a reply after an attempt that got none. That reply may be the silent
// attempt's, late by as long as it took since; the commands after it may then be answered as late.
uint32_t QuietMs(const trace::RequestTrace& request, int32_t timeout_ms) {
    double late = 0;
    const trace::Attempt* unanswered = nullptr;
    for (const trace::Attempt& attempt : request.attempts) {
        if (!attempt.sent) {
            continue;
        }
        if (attempt.End() == trace::ReadEnd::COMPLETE) {
            late = unanswered != nullptr ? attempt.ReplyEndMs() - unanswered->sent_ms : 0;
            break;
        }
        unanswered = unanswered != nullptr ? unanswered : &attempt;
    }
    return static_cast<uint32_t>(timeout_ms + late + 0.5);
}

// Nothing came at all: no answer to any attempt, nothing purged, nothing after.
bool Silent(const trace::RequestTrace& request) {
    for (const trace::Attempt& attempt : request.attempts) {
        if (!attempt.Reply().empty() || !attempt.purge.Discarded().empty()) {
            return false;
        }
    }
    return request.after.empty() && request.CommandsSent() > 0;
}

std::string PanelOf(const trace::RequestTrace& request) {
    const std::optional<judge::ReplyShape> shape = judge::RequestShape(request);
    return shape ? shape->panel : "";
}

// The reply the driver took was whole sooner than the command and a reply can pass the line: it was on its
// way before the command went out.
bool Early(const trace::RequestTrace& request) {
    for (const trace::Attempt& attempt : request.attempts) {
        if (attempt.End() == trace::ReadEnd::COMPLETE) {
            const double wire = judge::WireMs(request.setup, attempt.command.size() + attempt.Expected());
            return attempt.ReplyEndMs() - attempt.sent_ms < wire;
        }
    }
    return false;
}

double ReplyWireMs(const trace::RequestTrace& request) {
    const std::optional<judge::ReplyShape> shape = judge::RequestShape(request);
    return shape ? judge::WireMs(request.setup, shape->length) : 0;
}

// The attempt whose reply the driver took: the first whose reads brought the whole count.
const trace::Attempt* Taken(const trace::RequestTrace& request) {
    for (const trace::Attempt& attempt : request.attempts) {
        if (attempt.sent && attempt.End() == trace::ReadEnd::COMPLETE) {
            return &attempt;
        }
    }
    return nullptr;
}

std::string Whole(double ms) {
    return std::to_string(static_cast<long>(std::ceil(std::max(ms, 0.0))));
}

}  // namespace

int32_t DefaultHorizonMs(int32_t timeout_ms) {
    const int64_t past_tries = EXCHANGE_ATTEMPTS * static_cast<int64_t>(timeout_ms) + HORIZON_PAST_TRIES_MS;
    return static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(past_tries, LEAST_HORIZON_MS), INT32_MAX));
}

void LineWatch::SetLine(int32_t on_the_line_ms, std::optional<int32_t> horizon_ms) {
    set_timeout_ms(on_the_line_ms);
    set_horizon_ms(horizon_ms.value_or(DefaultHorizonMs(on_the_line_ms)));
}

void LineWatch::Begin(std::string label) {
    if (recorder_ != nullptr) {
        recorder_->Begin(std::move(label));
    }
}

void LineWatch::EndQuietly(int32_t result) {
    if (recorder_ != nullptr) {
        recorder_->End(tools::ResultName(result));
    }
}

std::optional<judge::Judgement> LineWatch::End(int32_t result, std::vector<bool> stored, Next next) {
    EndQuietly(result);
    if (!sees()) {
        return std::nullopt;
    }
    // The waits come before the judgement, so that what arrives late counts in this request's trace.
    const trace::RequestTrace& request = recorder_->last();
    driver_ms_ += request.end_ms - request.start_ms;
    double waits_from = interposer_->Now();
    const std::string panel = PanelOf(request);
    const bool absent = Silent(request) && judge_.Absent(panel, interposer_->Now());
    busy_start_ = false;
    // The first request's look for an earlier run's replies is the run's price, not a wait for this one's.
    if (first_) {
        first_ = false;
        CheckStart(request);
        waits_from = interposer_->Now();
    }
    // Bytes already behind the reply the driver took may be a reply of their own: they are read first.
    if (!absent && (judge::ShouldSettle(request) || interposer_->Waiting() > 0)) {
        const uint32_t quiet = QuietMs(request, timeout_ms_);
        Settle(WAIT_LIMIT_OVER_EXPECTED * quiet, quiet);
    }
    if (const std::optional<double> until = absent ? std::nullopt : LookUntil(request, result, next)) {
        LookForSecondReply(*until);
    }
    // Silent, and nothing came within the horizon either (a scan looks no further than the quiet wait):
    // nobody at that number. A panel seen late is late again, not gone.
    bool learn = false;
    if (!absent && next != Next::LAST) {
        if (!(brief_absence_ && Silent(request))) {
            WaitForDebts(false);
        }
        learn = Silent(request) && !judge_.SeenLate(panel) &&
                (brief_absence_ || judge_.OwedAt(request, interposer_->Now()).empty());
    } else if (next == Next::LAST) {
        WaitAtEnd();
    }
    if (learn) {
        judge_.LearnAbsent(panel, interposer_->Now());
        recorder_->Note("nothing came from panel " + panel + ": taken as absent");
    }
    waited_ms_ += interposer_->Now() - waits_from;
    return judge_.Judge(request, {result, std::move(stored)});
}

// A reply taken is proven the command's own only when nothing else of its shape could be on its way: then
// no look is needed. Otherwise a second reply of its shape within the command's reply window tells against
// it. Before a command that follows at once, that command's purge and trace show it for nothing (see
// LineJudge::TakeRevision), unless a reply later than any horizon may be about.
std::optional<double> LineWatch::LookUntil(const trace::RequestTrace& request, int32_t result,
                                           Next next) const {
    const std::optional<judge::ReplyShape> shape = judge::RequestShape(request);
    const trace::Attempt* taken = Taken(request);
    if (result == RESULT_FAILED || !shape || request.stopped || taken == nullptr) {
        return std::nullopt;
    }
    const double now = interposer_->Now();
    const double window_end = judge::ReplyWindowEnd(*taken);
    const double after = taken->ReplyEndMs() - taken->sent_ms;
    // The first answer of a panel taken as absent, with nothing owed: confirmed, not flagged.
    const bool back = judge_.WasAbsent(shape->panel) && judge_.OwedAt(request, now, true).empty();
    // A reply nobody asked for came already (thrown away before the command, say): more may follow.
    if (judge_.Early(*shape, after) || back || judge_.StrayReply(request) || judge_.Doubtful(*shape, now) ||
        (next != Next::MORE && judge_.InFlight(*shape, now))) {
        return window_end;
    }
    // Shown before the next command's trace can tell: a reply just ahead of the panel's usual time may be
    // another's landing in front of its own, which then comes behind it, by the time the panel answers.
    const std::optional<double> answers_by = judge_.AnswersBy(*shape);
    if (next != Next::MORE && answers_by && after < judge_.SoonestMs(*shape).value_or(0)) {
        return std::min(window_end, taken->sent_ms + *answers_by);
    }
    return std::nullopt;
}

void LineWatch::LookForSecondReply(double until_ms) {
    const double left = until_ms - interposer_->Now();
    if (left > 0) {
        interposer_->WaitUntil(
            static_cast<uint32_t>(left + timeout_ms_), AFTER_PAID_MS,
            [&] { return interposer_->Now() >= until_ms; }, interposer::Awaited::QUIET_LINE);
    }
}

// The run ends: what is still owed is waited for, so that the next run on the line cannot take it for its
// own. A stop ends the wait at once, and says what was left.
void LineWatch::WaitAtEnd() {
    const trace::RequestTrace& request = recorder_->last();
    const judge::Owed owed = judge_.OwedAt(request, interposer_->Now());
    if (owed.empty()) {
        return;
    }
    WaitForDebts(false, true);
    const judge::Owed left_owed = judge_.OwedAt(recorder_->last(), interposer_->Now());
    if (!left_owed.empty()) {
        Say(std::string(LEFT_OWED) + left_owed.Panels() +
            "'s late reply still owed: the next run on this line may take it for its own");
    }
}

// A reply owed to an earlier run lands in the first request: bytes before its command, an answer that came
// only after a silent try, or a reply faster than the line can carry one, are the signs. Then the line is
// watched a little longer, and a request that found bytes before its command, needed a retry to be
// answered, or had a reply nobody asked for behind its own, is made again (WaitForQuietStart).
void LineWatch::CheckStart(const trace::RequestTrace& request) {
    run_start_ms_ = request.start_ms;
    const bool purged = std::any_of(request.attempts.begin(), request.attempts.end(),
                                    [](const trace::Attempt& a) { return !a.purge.Discarded().empty(); });
    const bool retried = request.CommandsSent() > 1 && !Silent(request);
    if (!purged && !retried && !Early(request)) {
        return;
    }
    const double quiet = std::min<double>(timeout_ms_, 2 * ReplyWireMs(request) + TRAILING_EXTRA_MS);
    const std::size_t before = request.after.size();
    if (purged) {
        Say("the line was not quiet when this run began (replies owed to an earlier run?): waiting for a "
            "quiet line");
    }
    // Replies owed to an earlier run come within their horizon of this run's start.
    Settle(static_cast<uint32_t>(judge_.HorizonMs()), static_cast<uint32_t>(quiet));
    busy_start_ = purged || retried ||
                  (recorder_->last().after.size() > before && judge_.StrayReply(recorder_->last()));
}

// What an earlier run left owed was sent before this run began: once a horizon has passed since, on a line
// quiet for a reply timeout, none of it can come any more.
void LineWatch::WaitForQuietStart() {
    if (!sees()) {
        return;
    }
    const double waits_from = interposer_->Now();
    WaitForDebts(true);
    const double until = run_start_ms_ + judge_.HorizonMs();
    const auto passed = [&] { return interposer_->Now() >= until; };
    const double left = std::max(until - interposer_->Now(), 0.0);
    if (left >= timeout_ms_) {
        Say("the run's first request came on a line that was not quiet: waiting up to " + Whole(left) +
            " ms for a quiet line");
    }
    interposer_->WaitUntil(static_cast<uint32_t>(left + WAIT_LIMIT_OVER_EXPECTED * judge_.HorizonMs()),
                           static_cast<uint32_t>(timeout_ms_), passed, interposer::Awaited::QUIET_LINE);
    judge_.Update(recorder_->last());
    recorder_->Note("the line is quiet: the run's first request again");
    waited_ms_ += interposer_->Now() - waits_from;
}

void LineWatch::WaitToReadAgain() {
    if (!sees()) {
        return;
    }
    const double waits_from = interposer_->Now();
    WaitForDebts(true);
    const auto quiet = static_cast<uint32_t>(timeout_ms_);
    Settle(WAIT_LIMIT_OVER_EXPECTED * quiet, quiet);
    judge_.Update(recorder_->last());
    recorder_->Note("the line is quiet: read again, as its first answer may have been another's");
    waited_ms_ += interposer_->Now() - waits_from;
}

void LineWatch::WaitForAll() {
    if (sees()) {
        const double waits_from = interposer_->Now();
        WaitForDebts(true);
        judge_.Update(recorder_->last());
        waited_ms_ += interposer_->Now() - waits_from;
    }
}

bool LineWatch::Settle(uint32_t limit_ms, uint32_t quiet_ms) {
    return interposer_->WaitForQuietLine(std::max(quiet_ms, limit_ms), quiet_ms).quiet;
}

// Until every reply owed has come or passed its horizon. Short waits go unsaid; one longer than a reply
// timeout is said, with how long it may last.
void LineWatch::WaitForDebts(bool absent_too, bool at_end) {
    const trace::RequestTrace& request = recorder_->last();
    const auto paid = [&] {
        return judge_.OwedAt(recorder_->last(), interposer_->Now(), absent_too).empty();
    };
    judge::Owed owed = judge_.OwedAt(request, interposer_->Now(), absent_too);
    if (owed.empty()) {
        return;
    }
    const double start = interposer_->Now();
    const double first = std::min<double>(timeout_ms_, owed.until_ms - start);
    interposer_->WaitUntil(static_cast<uint32_t>(std::max(first, 0.0)), AFTER_PAID_MS, paid);
    owed = judge_.OwedAt(recorder_->last(), interposer_->Now(), absent_too);
    if (!owed.empty()) {
        const double left = owed.until_ms - interposer_->Now();
        if (left >= timeout_ms_) {
            Say(at_end ? "waiting up to " + Whole(left) + " ms for panel " + owed.Panels() +
                             "'s late reply, so that the next run on this line cannot take it"
                       : "waiting up to " + Whole(left) + " ms for a late reply from panel " + owed.Panels());
        }
        // The horizon may grow while the wait lasts; the wait asks what is owed as it goes.
        const double most = std::max(left, 0.0) + WAIT_LIMIT_OVER_EXPECTED * judge_.HorizonMs();
        interposer_->WaitUntil(static_cast<uint32_t>(most), AFTER_PAID_MS, paid);
    }
}

void LineWatch::Say(const std::string& text) {
    recorder_->Note(text);
    if (notice_) {
        notice_(text);
    }
}

double LineWatch::TakeDriverMs() {
    const double driver = driver_ms_;
    driver_ms_ = 0;
    return driver;
}

double LineWatch::TakeWaitedMs() {
    const double waited = waited_ms_;
    waited_ms_ = 0;
    return waited;
}

}  // namespace zorfr::judged_call
