#include "tests/soak/stall.h"

#include <cstdlib>

#include "tests/support/wait_until.h"

namespace zorfr::soak {
namespace {

constexpr int ATTEMPTS = 4;
constexpr int QUIET_MS = 100;  // a line this long without a new byte holds no more of the stalled request
constexpr int QUIET_WAIT_MS = 2000;

int PlannedMs(const SoakRequest& r, const Timing& timing) {
    return r.played ? NominalMs(r.plan, timing) : ATTEMPTS * timing.reply_ms;
}

// What the stalled request left: replies that came late are let arrive and left for the next purge, the
// faults it did not use are cleared, and the counters and the panel's running state are read afresh.
void BringBackInStep(Connection& c, const SoakRequest& r, const Outcome& out, Figures& figures) {
    c.Control("clear " + std::to_string(r.panel), figures);
    if (out.late_bytes > 0) {
        const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(c.late_due - Clock::now());
        test::WaitUntil([&] { return c.probe->Waiting() >= out.late_bytes; }, due);
    }
    c.probe->WaitQuiet(QUIET_MS, QUIET_WAIT_MS);
    c.late_bytes = 0;
    c.stats = c.Stats();
    if (r.played) {
        c.model->Put(r.panel, "state", c.sim.Field("state " + std::to_string(r.panel), "state"));
    }
}

}  // namespace

MismatchMark MarkMismatches(const Figures& figures) {
    return {figures.mismatches, figures.details.size()};
}

bool ExcuseStall(Connection& c, const SoakRequest& r, const Outcome& out, const MismatchMark& mark,
                 int took_ms, const Timing& timing, Figures& figures) {
    if (figures.mismatches == mark.counts || std::abs(took_ms - PlannedMs(r, timing)) < timing.reply_ms / 4) {
        return false;
    }
    ++figures.stalled;
    for (size_t i = mark.details; i < figures.details.size(); ++i) {
        if (figures.stalled_details.size() < DETAILS_KEPT) {
            figures.stalled_details.push_back(figures.details[i] + " (the call took " +
                                              std::to_string(took_ms) + " ms, its plan " +
                                              std::to_string(PlannedMs(r, timing)) + " ms)");
        }
    }
    figures.mismatches = mark.counts;
    figures.details.resize(mark.details);
    BringBackInStep(c, r, out, figures);
    return true;
}

}  // namespace zorfr::soak
