#include "tests/soak/outcome.h"

namespace zorfr::soak {
namespace {

constexpr long ATTEMPTS = 4;

const Effect& EffectOf(const Attempt& attempt) {
    return KindOf(attempt.fault).effect;
}

// The simulator's view: every attempt is a command; faults and replies as planned.
SimStats Seen(const Plan& plan) {
    SimStats seen;
    seen.commands = static_cast<long>(plan.size());
    for (const Attempt& attempt : plan) {
        seen.faults += attempt.fault != Fault::NONE;
        seen.replies += EffectOf(attempt).replies;
    }
    return seen;
}

// Every start/stop that reaches a panel in remote mode is obeyed, however its acknowledgement fares.
void PredictWrite(const SoakRequest& request, bool remote, Outcome& out) {
    long obeyed = 0;
    for (const Attempt& attempt : request.plan) {
        obeyed += remote && EffectOf(attempt).obeyed;
    }
    (request.value == 1 ? out.seen.starts : out.seen.stops) = obeyed;
    out.obeyed = obeyed > 0;
    if (out.result == test::FAILED) {
        return;
    }
    const Answer answer = EffectOf(request.plan.back()).answer;
    out.refused_by_mode = !remote && answer == Answer::ACKNOWLEDGED;
    if (out.refused_by_mode || answer != Answer::ACKNOWLEDGED) {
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
    const Effect& last = EffectOf(plan.back());
    const int length = request.kind->reply_length;
    out.seen = Seen(plan);
    out.result = last.completes ? test::OK : test::FAILED;
    out.junk = last.completes && last.stored == Stored::JUNK;
    out.fresh = out.result == test::OK && !out.junk;
    out.waiting_after = last.completes && last.left == Left::REPLY ? length : 0;
    for (const Attempt& attempt : plan) {
        out.late_bytes += EffectOf(attempt).left == Left::AFTER_GIVE_UP ? length : 0;
    }
    if (request.kind->access == Access::WRITE) {
        PredictWrite(request, model.Get(request.panel, "mode") == "R", out);
    }
    return out;
}

}  // namespace zorfr::soak
