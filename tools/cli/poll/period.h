// When poll's rounds start: on an absolute schedule of a monotonic clock, so that the time a round costs
// never shifts the ones after it.
#pragma once

#include <cstdint>

namespace zorfr::cli {

// Round k is due at first + k * period. A round that ends after its successor was due has overrun: the
// next one starts at the first due time not yet passed, so a slow round never sets off a burst of
// catching up. A period of 0 runs the rounds back to back and never overruns.
class PeriodSchedule {
  public:
    PeriodSchedule(int64_t first_ms, int32_t period_ms)
        : first_ms_(first_ms), period_ms_(period_ms), due_ms_(first_ms) {}

    struct Next {
        int64_t start_ms;  // when the next round is due
        bool overran;      // the round just done ran past it
        int64_t skipped;   // due times passed over
    };
    // After the round that was due last, ended at `now_ms`.
    Next After(int64_t now_ms);

    int64_t due_ms() const { return due_ms_; }
    int32_t period_ms() const { return period_ms_; }

  private:
    int64_t first_ms_;
    int32_t period_ms_;
    int64_t due_ = 0;  // index of the round due last
    int64_t due_ms_;
};

}  // namespace zorfr::cli
