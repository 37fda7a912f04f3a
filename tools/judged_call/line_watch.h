// What a tool sees of the driver's line around each call: the trace of the request (printed with --trace),
// the waits that keep a late reply from being taken for the next command's, and the judgement of the
// reading. Without an interposer (the driver's imports could not be patched) calls are made as they are and
// not judged.
//
// Before the next command after one whose reply is owed, the watch waits until the reply has come or its
// late horizon has passed. A panel that gives no answer and sends nothing later either is learned as absent
// and not waited for again until its re-check is due. The run's first request is looked at more closely: a
// line that was not quiet, or a reply that came sooner than the line can carry it, may be a reply owed to an
// earlier run, and the request is then made again on a quiet line, once a horizon has passed since the run
// began.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/interposer/interposer.h"
#include "tools/judge/judge.h"
#include "tools/trace/recorder.h"

namespace zorfr::judged_call {

// A reply owed is waited for, and suspected in what comes, until this long after its command at least: no
// panel that is there at all answers later than its four tries and a second more. The horizon grows to
// half as long again as the latest reply seen on the line in the run.
constexpr int32_t LEAST_HORIZON_MS = 2000;
constexpr int32_t HORIZON_PAST_TRIES_MS = 1000;
// The late horizon with a reply timeout of `timeout_ms`: four tries and a second, at least 2 s.
int32_t DefaultHorizonMs(int32_t timeout_ms);
// How the notice of what a stop left owed begins: said after the stop, unlike the waits' notices.
constexpr std::string_view LEFT_OWED = "stopped with panel ";

class LineWatch {
  public:
    // What follows the request. MORE: another command, before the reading is shown (the next command's
    // purge shows whether a second reply came behind the one taken, see TakeRevision). SHOWN: another
    // command, but the reading is shown before it (a poll round's last). LAST: none; replies still owed are
    // waited for before the run ends, so that the next run on the line cannot take them.
    enum class Next { MORE, SHOWN, LAST };
    using Notice = std::function<void(const std::string& text)>;

    LineWatch() = default;  // sees nothing
    LineWatch(trace::Recorder& recorder, interposer::Interposer* interposer)
        : recorder_(&recorder), interposer_(interposer) {}

    bool sees() const { return interposer_ != nullptr; }
    // The line about to open: `on_the_line_ms` is the reply timeout the driver keeps (whole ticks), and the
    // late horizon's least is `horizon_ms`, or DefaultHorizonMs with that timeout.
    void SetLine(int32_t on_the_line_ms, std::optional<int32_t> horizon_ms);
    // The reply timeout in force: how long the line must stay quiet before it counts as quiet.
    void set_timeout_ms(int32_t timeout_ms) { timeout_ms_ = timeout_ms; }
    // The late horizon's least (it grows to half as long again as the latest reply seen).
    void set_horizon_ms(double horizon_ms) { judge_.set_horizon_floor_ms(horizon_ms); }
    double horizon_ms() const { return judge_.HorizonMs(); }
    // Where a wait that takes longer than a reply timeout is said ("waiting up to 1600 ms for a late reply
    // from panel 06"); none: it is not said.
    void set_notice(Notice notice) { notice_ = std::move(notice); }
    // A scan takes a panel that does not answer, and sends nothing within a reply timeout after, as absent
    // at once: most panel numbers are, and each would cost a late horizon.
    void set_brief_absence(bool brief) { brief_absence_ = brief; }

    // Around one call into the driver. `stored` says, for each value the call gives, whether the driver
    // stored one (see judge::DriverOutcome). None when the line is not seen.
    void Begin(std::string label);
    std::optional<judge::Judgement> End(int32_t result, std::vector<bool> stored, Next next = Next::MORE);
    // The reading before the one End gave last, judged good, is suspect after all: the last request's trace
    // holds a second reply of its shape within its reply window. Once.
    std::optional<judge::Finding> TakeRevision() { return judge_.TakeRevision(); }
    void SetRevision(std::optional<judge::Finding> revision) { judge_.SetRevision(std::move(revision)); }
    // Around an open or a close: traced, not judged.
    void EndQuietly(int32_t result);

    // The request just judged was the run's first and the line was not quiet: it must be made again once
    // WaitForQuietStart has waited for a quiet line.
    bool busy_start() const { return busy_start_; }
    void WaitForQuietStart();
    // Before a read is made again because its first answer was suspect by circumstance alone (see
    // judge::Judgement::read_again): until nothing is owed, an absent panel's included, and the line has
    // been quiet for a reply timeout, so that what was about has passed.
    void WaitToReadAgain();
    // Waits until no reply is owed at all, an absent panel's included, and the line is quiet.
    void WaitForAll();

    // How long the watch waited for late replies since the last call.
    double TakeWaitedMs();
    // How long the driver's own calls (the requests watched) took since the last call.
    double TakeDriverMs();
    // Panels other than the one asked whose late replies came since the last call (see LineJudge).
    std::map<std::string, double> TakeLatePanels() { return judge_.TakeLatePanels(); }

  private:
    bool Settle(uint32_t limit_ms, uint32_t quiet_ms);
    // Until when the line is looked at behind the reply taken; none: no look is needed.
    std::optional<double> LookUntil(const trace::RequestTrace& request, int32_t result, Next next) const;
    void LookForSecondReply(double until_ms);
    void WaitAtEnd();
    void CheckStart(const trace::RequestTrace& request);
    void WaitForDebts(bool absent_too, bool at_end = false);
    void Say(const std::string& text);

    trace::Recorder* recorder_ = nullptr;
    interposer::Interposer* interposer_ = nullptr;
    judge::LineJudge judge_;
    int32_t timeout_ms_ = 1000;
    Notice notice_;
    bool brief_absence_ = false;
    bool first_ = true;
    bool busy_start_ = false;
    double waited_ms_ = 0;
    double driver_ms_ = 0;
    double run_start_ms_ = 0;  // when the run's first request began
};

}  // namespace zorfr::judged_call
