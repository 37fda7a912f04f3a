#include "tools/cli/poll/period.h"

namespace zorfr::cli {

PeriodSchedule::Next PeriodSchedule::After(int64_t now_ms) {
    if (period_ms_ <= 0) {
        due_ms_ = now_ms;
        return {now_ms, false, 0};
    }
    const int64_t planned = due_ + 1;
    // The first due time at or after now: rounding up, since a due time just passed cannot be kept.
    const int64_t since = now_ms - first_ms_;
    const int64_t reachable = since <= 0 ? 0 : (since + period_ms_ - 1) / period_ms_;
    due_ = reachable > planned ? reachable : planned;
    due_ms_ = first_ms_ + due_ * period_ms_;
    return {due_ms_, due_ > planned, due_ - planned};
}

}  // namespace zorfr::cli
