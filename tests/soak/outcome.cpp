/*
 * Works out from a request's plan what the driver should report and what the line should hold
 * afterwards. The last attempt settles the result and the stored value, while the counters and
 * leftovers sum over the whole plan. Predict fills in the counters and a first result before it
 * calls PredictWrite, which relies on both: it sets starts or stops and may turn OK into REJECTED.
 */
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
    // Comes after the counting: a panel may have obeyed although the last attempt did not
    // complete, so `obeyed` can be true with FAILED.
    if (out.result == test::FAILED) {
        return;
    }
    const Answer answer = EffectOf(request.plan.back()).answer;
    out.refused_by_mode = !remote && answer == Answer::ACKNOWLEDGED;
    if (out.refused_by_mode || answer != Answer::ACKNOWLEDGED) {
        out.result = test::REJECTED;
    }
    // The bytes may or may not read as an acknowledgement, so OK is allowed beside REJECTED.
    if (remote && answer == Answer::ANY) {
        out.or_result = test::OK;
    }
}

// What the attempts leave on the line after the request, and what comes after it.
void PredictLeftovers(const SoakRequest& request, Outcome& out) {
    const int reply = request.kind->reply_length;
    for (const Attempt& attempt : request.plan) {
        const Effect& effect = EffectOf(attempt);
        switch (effect.left) {
            case Left::REPLY:
                out.waiting_after += reply;
                // A reply left by an attempt that did not complete is there for the next attempt
                // to take.
                out.stale = out.stale || !effect.completes;
                break;
            case Left::COMMAND:
                out.waiting_after +=
                    static_cast<int>(CommandFor(*request.kind, request.panel, request.value).size());
                break;
            case Left::AFTER_GIVE_UP:
                out.late_bytes += reply;
                break;
            case Left::NOISE:
                out.noise = true;
                [[fallthrough]];
            case Left::SOME:
                out.unforeseen = true;
                break;
            case Left::NONE:
                break;
        }
    }
}

}  // namespace

SimStats Missed(const SimStats& seen) {
    SimStats missed = seen;
    --missed.commands;
    --missed.replies;
    // A write raises at most one of the two; the test keeps the other from dropping below 0.
    missed.starts -= missed.starts > 0;
    missed.stops -= missed.stops > 0;
    return missed;
}

Outcome Predict(const SoakRequest& request, const PanelModel& model) {
    Outcome out;
    if (!request.played) {
        out.result = test::FAILED;
        out.seen.commands = out.seen.ignored = ATTEMPTS;
        return out;
    }
    const Plan& plan = request.plan;
    const Effect& last = EffectOf(plan.back());
    out.seen = Seen(plan);
    out.result = last.completes ? test::OK : test::FAILED;
    const bool block = request.kind->access == Access::BLOCK;
    // Garbled bytes count as junk for a single gate, while a block may take any value from them.
    // At most one of junk, any_value and fresh is set.
    out.junk = last.completes && (last.stored == Stored::JUNK || (last.stored == Stored::GARBLED && !block));
    out.any_value =
        last.completes && (last.stored == Stored::ANY || (last.stored == Stored::GARBLED && block));
    out.fresh = last.completes && last.stored == Stored::PANEL;
    PredictLeftovers(request, out);
    if (request.kind->access == Access::WRITE) {
        PredictWrite(request, model.Get(request.panel, "mode") == "R", out);
    }
    return out;
}

}  // namespace zorfr::soak
