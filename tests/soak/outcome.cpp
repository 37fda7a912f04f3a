#include "tests/soak/outcome.h"

namespace zorfr::soak {
namespace {

constexpr long ATTEMPTS = 4;

// The simulator's view: every attempt is a command; faults and replies as planned.
SimStats Seen(const Plan& plan) {
    SimStats seen;
    seen.commands = static_cast<long>(plan.size());
    for (const Attempt& attempt : plan) {
        seen.faults += attempt.fault != Fault::NONE;
        seen.replies += attempt.fault != Fault::SILENT;
    }
    return seen;
}

// Every start/stop that reaches a panel in remote mode is obeyed, however its acknowledgement fares.
void PredictWrite(const SoakRequest& request, bool remote, Outcome& out) {
    long obeyed = 0;
    for (const Attempt& attempt : request.plan) {
        obeyed += remote && attempt.fault != Fault::SILENT && attempt.fault != Fault::REFUSE;
    }
    (request.value == 1 ? out.seen.starts : out.seen.stops) = obeyed;
    out.obeyed = obeyed > 0;
    if (out.result == test::FAILED) {
        return;
    }
    const Fault last = request.plan.back().fault;
    out.refused_by_mode = !remote && last != Fault::REFUSE && last != Fault::GARBAGE;
    if (!remote || last == Fault::REFUSE || last == Fault::GARBAGE) {
        out.result = test::REJECTED;
    }
}

}  // namespace

Outcome Predict(const SoakRequest& request, const PanelModel& model) {
    Outcome out;
    if (!request.played) {
        out.result = test::FAILED;
        out.seen.commands = out.seen.ignored = ATTEMPTS;
        return out;
    }
    const Plan& plan = request.plan;
    const Fault last = plan.back().fault;
    out.seen = Seen(plan);
    out.result = Fails(last) ? test::FAILED : test::OK;
    out.junk = last == Fault::GARBAGE;
    out.fresh = out.result == test::OK && !out.junk;
    out.waiting_after = out.junk ? request.kind->reply_length : 0;
    for (const Attempt& attempt : plan) {
        out.late_bytes += attempt.fault == Fault::LATE_AFTER ? request.kind->reply_length : 0;
    }
    if (request.kind->access == Access::WRITE) {
        PredictWrite(request, model.Get(request.panel, "mode") == "R", out);
    }
    return out;
}

}  // namespace zorfr::soak
