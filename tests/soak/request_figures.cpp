#include "tests/soak/request_figures.h"

#include <cstring>

namespace zorfr::soak {
namespace {

constexpr int READ_PAUSE_MS = 20;  // the driver's pause before a read's command

// The first attempt the panel obeyed.
Fault FirstObeyed(const Plan& plan) {
    for (const Attempt& attempt : plan) {
        if (KindOf(attempt.fault).effect.obeyed) {
            return attempt.fault;
        }
    }
    return Fault::NONE;
}

// The attempt whose reply the next attempt took.
Fault TakenByNext(const Plan& plan) {
    for (const Attempt& attempt : plan) {
        const Effect& effect = KindOf(attempt.fault).effect;
        if (!effect.completes && effect.left == Left::REPLY) {
            return attempt.fault;
        }
    }
    return Fault::NONE;
}

int16_t Slot(const test::GateValue& value, int slot) {
    int16_t v;
    std::memcpy(&v, value.bytes + 2 * slot, 2);
    return v;
}

// Value slots the request filled with something other than what the panel shows. Junk is known to decode
// so; after noise, a slot counts when the driver changed it.
int ValuesDiffering(Connection& c, const SoakRequest& r, const Outcome& out, const test::GateValue& before) {
    const test::GateValue& after = c.Buffer(Address(*r.kind, r.panel));
    if (r.kind->access == Access::BLOCK) {
        int differing = 0;
        for (int k = 0; out.any_value && k < SET_POINTS; ++k) {
            const int shown = std::stoi(c.model->Get(r.panel, "sp" + std::to_string(k + 1)));
            differing += Slot(after, k) != Slot(before, k) && Slot(after, k) != shown;
        }
        return differing > 0;
    }
    const int16_t shown = ShownValue(*r.kind, c.model->Get(r.panel, r.kind->field));
    if (out.any_value) {
        return Slot(after, 1) != Slot(before, 1) && Slot(after, 1) != shown;
    }
    const std::optional<int16_t> junk = JunkValue(*r.kind);
    return out.junk && junk && *junk != shown;
}

// What the protocol let through, charged to the fault kind that let it through.
void CountByDesign(Connection& c, const SoakRequest& r, const Outcome& out, int32_t result,
                   const test::GateValue& before, int tail, Figures& figures) {
    if (!r.played) {
        return;
    }
    KindFigures& ending = figures.kinds[static_cast<size_t>(r.plan.back().fault)];
    if (out.stale && tail > 0) {
        ++figures.kinds[static_cast<size_t>(TakenByNext(r.plan))].stale_taken;
    }
    if (r.kind->access == Access::WRITE) {
        ending.obeyed_rejected += out.obeyed && result == test::REJECTED;
        figures.kinds[static_cast<size_t>(FirstObeyed(r.plan))].obeyed_failed +=
            out.obeyed && result == test::FAILED;
        return;
    }
    ending.value_differs += ValuesDiffering(c, r, out, before);
    figures.junk_no_value += out.junk && !JunkValue(*r.kind);
}

// How long after the call began a plan's late reply is due at the soonest: the attempts before it are
// counted at their nominal times, which a loaded machine only stretches.
std::chrono::milliseconds LateReplyDue(const SoakRequest& r, int pause, const Timing& timing) {
    int due = pause;
    for (const Attempt& attempt : r.plan) {
        const Effect& effect = KindOf(attempt.fault).effect;
        if (effect.left == Left::AFTER_GIVE_UP) {
            return std::chrono::milliseconds(due + attempt.arg);
        }
        due += effect.timeouts * timing.reply_ms;
    }
    return std::chrono::milliseconds(0);
}

}  // namespace

void Count(Connection& c, const SoakRequest& r, const Outcome& out, int32_t result,
           const test::GateValue& before, int tail, Figures& figures) {
    if (result >= 0 && result <= 2) {
        ++figures.results[static_cast<size_t>(r.kind->access)][static_cast<size_t>(result)];
    }
    for (const Attempt& attempt : r.plan) {
        ++figures.kinds[static_cast<size_t>(attempt.fault)].attempts;
    }
    figures.unplayed += !r.played;
    figures.refused_by_mode += out.refused_by_mode;
    CountByDesign(c, r, out, result, before, tail, figures);
}

void Measure(const SoakRequest& r, const Outcome& out, bool purged, Clock::time_point called,
             Clock::time_point returned, const Timing& timing, Figures& figures) {
    const auto ms = [](Clock::duration d) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    figures.driver_us += std::chrono::duration_cast<std::chrono::microseconds>(returned - called).count();
    const int pause = r.kind->access == Access::WRITE ? 0 : READ_PAUSE_MS;
    if (r.played && r.plan.size() == 1 && out.result != test::FAILED && !purged && !out.noise) {
        ++figures.kinds[static_cast<size_t>(r.plan[0].fault)]
              .headroom[timing.reply_ms + pause - ms(returned - called)];
    }
    if (r.played && out.late_bytes > 0) {
        ++figures.late_margin[ms(called + LateReplyDue(r, pause, timing) - returned)];
    }
    // Only where the slow attempt comes first, with nothing to purge: its window opens with the pause over.
    if (r.played && out.stale && !purged && TakenByNext(r.plan) == r.plan[0].fault) {
        ++figures.stale_margin[pause + 2 * timing.reply_ms - ms(returned - called)];
    }
}

}  // namespace zorfr::soak
