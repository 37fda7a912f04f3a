// What the tool sees of the driver's line around each call: the trace of the request (printed with --trace),
// a wait for a quiet line when a reply may still be on its way, and the judgement of the reading. Without
// an interposer (the driver's imports could not be patched) calls are made as they are and not judged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/judge/judge.h"
#include "tools/cli/trace/interposer.h"
#include "tools/cli/trace/recorder.h"

namespace zorfr::cli {

class LineWatch {
  public:
    LineWatch() = default;  // sees nothing
    LineWatch(trace::Recorder& recorder, trace::Interposer* interposer)
        : recorder_(&recorder), interposer_(interposer) {}

    bool sees() const { return interposer_ != nullptr; }
    // The reply timeout in force: how long the line must stay quiet before it counts as quiet.
    void set_timeout_ms(int32_t timeout_ms) { timeout_ms_ = timeout_ms; }

    // Around one call into the driver. `stored` says, for each value the call gives, whether the driver
    // stored one (see judge::DriverOutcome). None when the line is not seen.
    void Begin(std::string label);
    std::optional<judge::Judgement> End(int32_t result, std::vector<bool> stored);
    // Around an open or a close: traced, not judged.
    void EndQuietly(int32_t result);

    // Waits until the line has been quiet for a reply timeout (at most four); true when it went quiet, and
    // then no reply is owed any more.
    bool Settle();

  private:
    bool Settle(uint32_t quiet_ms);

    trace::Recorder* recorder_ = nullptr;
    trace::Interposer* interposer_ = nullptr;
    judge::LineJudge judge_;
    int32_t timeout_ms_ = 1000;
};

}  // namespace zorfr::cli
