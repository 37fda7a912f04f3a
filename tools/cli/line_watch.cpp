#include "tools/cli/line_watch.h"

#include "tools/cli/report.h"

namespace zorfr::cli {
namespace {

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

}  // namespace

void LineWatch::Begin(std::string label) {
    if (recorder_ != nullptr) {
        recorder_->Begin(std::move(label));
    }
}

void LineWatch::EndQuietly(int32_t result) {
    if (recorder_ != nullptr) {
        recorder_->End(ResultName(result));
    }
}

std::optional<judge::Judgement> LineWatch::End(int32_t result, std::vector<bool> stored) {
    EndQuietly(result);
    if (!sees()) {
        return std::nullopt;
    }
    // Before the judgement, so that what arrives late counts in this request's trace.
    if (judge::ShouldSettle(recorder_->last())) {
        Settle(QuietMs(recorder_->last(), timeout_ms_));
    }
    return judge_.Judge(recorder_->last(), {result, std::move(stored)});
}

bool LineWatch::Settle() {
    return Settle(static_cast<uint32_t>(timeout_ms_));
}

bool LineWatch::Settle(uint32_t quiet_ms) {
    if (!sees()) {
        return false;
    }
    const bool settled = interposer_->WaitForQuietLine(quiet_ms, 4 * quiet_ms).quiet;
    if (settled) {
        judge_.LineQuiet();
    }
    return settled;
}

}  // namespace zorfr::cli
