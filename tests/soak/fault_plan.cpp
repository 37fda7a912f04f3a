#include "tests/soak/fault_plan.h"

#include <algorithm>

namespace zorfr::soak {
namespace {

constexpr int ATTEMPTS = 4;
// Percent of requests with 0, 1, 2, 3 and 4 failing attempts: a failing attempt costs the run one or two
// reply timeouts, most of a request's time.
constexpr std::array<int, ATTEMPTS + 1> FAILING_ATTEMPTS = {64, 22, 7, 4, 3};
// Of the requests that fail, the percent where one attempt's reply comes after the request gave up.
constexpr int LATE_AFTER_PERCENT = 35;
// Margin of a late reply beyond the last moment a request can still read it: a loaded machine may be slow.
constexpr int LATE_MARGIN_MS = 300;

constexpr int SLOWER_BAUD = 4800;  // the line runs at 9600
constexpr int FASTER_BAUD = 19200;
constexpr int BABBLE_BYTES_PER_S = 2000;

constexpr Effect NO_REPLY = {false, 1, false, false, Stored::PANEL, Answer::ACKNOWLEDGED, Left::NONE};
constexpr Effect CUT_SHORT = {false, 2, true, true, Stored::PANEL, Answer::ACKNOWLEDGED, Left::NONE};
constexpr Effect IN_TIME = {true, 0, true, true, Stored::PANEL, Answer::ACKNOWLEDGED, Left::NONE};
constexpr Effect TOO_LATE = {false, 1, true, true, Stored::PANEL, Answer::ACKNOWLEDGED, Left::AFTER_GIVE_UP};
constexpr Effect JUNK_FIRST = {true, 0, true, true, Stored::JUNK, Answer::JUNK, Left::REPLY};
constexpr Effect REFUSED = {true, 0, true, false, Stored::PANEL, Answer::REFUSED, Left::NONE};
// The echo fills the driver's count (or starts it, a screen then being moved on by it); as many bytes as the
// command stay behind. "#07R0" is no acknowledgement.
constexpr Effect ECHOED = {true, 0, true, true, Stored::JUNK, Answer::JUNK, Left::COMMAND};
// A reply read at half its speed has about twice its bytes, each with its bits in pairs.
constexpr Effect MISREAD = {true, 0, true, true, Stored::GARBLED, Answer::JUNK, Left::SOME};
// Its own window passes empty; the next attempt takes its reply, and that attempt's own reply is left.
constexpr Effect TAKEN_BY_NEXT = {false, 1, true, true, Stored::PANEL, Answer::ACKNOWLEDGED, Left::REPLY};
// Whatever noise came between the purge and the reply is read as part of it.
constexpr Effect NOISY = {true, 0, true, true, Stored::ANY, Answer::ANY, Left::NOISE};

}  // namespace

// A short reply costs two reply timeouts (the driver reads on while bytes come), so it is the rarer failure.
const std::array<FaultKind, FAULT_KINDS> FAULT_TABLE = {{
    // fault, name, simulator's name, argument (how drawn, fixed value, times the reply waits for it), effect,
    // place, failing weight, ending weight, start/stop only
    {Fault::NONE, "clean", "", Arg::NONE, 0, 0, IN_TIME, Place::DRAWN, 0, 40, false},
    {Fault::SILENT, "silent", "silent", Arg::NONE, 0, 0, NO_REPLY, Place::DRAWN, 60, 0, false},
    {Fault::SHORT, "short", "short", Arg::SOME_BYTES, 0, 0, CUT_SHORT, Place::DRAWN, 30, 0, false},
    {Fault::PIECES, "pieces", "pieces", Arg::WITHIN, 0, 2, IN_TIME, Place::DRAWN, 0, 12, false},
    {Fault::LATE_IN_TIME, "late in time", "late", Arg::WITHIN, 0, 1, IN_TIME, Place::DRAWN, 0, 12, false},
    {Fault::LATE_AFTER, "late after give-up", "late", Arg::AFTER_GIVE_UP, 0, 0, TOO_LATE,
     Place::FAILED_REQUEST, 0, 0, false},
    {Fault::GARBAGE, "garbage", "garbage", Arg::REPLY_BYTES, 0, 0, JUNK_FIRST, Place::DRAWN, 0, 12, false},
    {Fault::REFUSE, "refuse", "refuse", Arg::NONE, 0, 0, REFUSED, Place::DRAWN, 0, 12, true},
    {Fault::ECHO, "echo", "echo", Arg::NONE, 0, 0, ECHOED, Place::DRAWN, 0, 8, false},
    {Fault::SLOWER_PANEL, "panel at half speed", "wrong-settings", Arg::FIXED, SLOWER_BAUD, 0, MISREAD,
     Place::DRAWN, 0, 8, false},
    {Fault::FASTER_PANEL, "panel at twice speed", "wrong-settings", Arg::FIXED, FASTER_BAUD, 0, CUT_SHORT,
     Place::DRAWN, 10, 0, false},
    {Fault::SLOW_IN_TIME, "slow in time", "slow", Arg::WITHIN, 0, 1, IN_TIME, Place::DRAWN, 0, 8, false},
    {Fault::SLOW_PAST_TIMEOUT, "slow past timeout", "slow", Arg::PAST_TIMEOUT, 0, 1, TAKEN_BY_NEXT,
     Place::BEFORE_CLEAN, 0, 4, false},
    {Fault::BABBLE, "babble", "babble", Arg::FIXED, BABBLE_BYTES_PER_S, 0, NOISY, Place::ALONE, 0, 4, false},
}};

const FaultKind& KindOf(Fault fault) {
    return FAULT_TABLE[static_cast<size_t>(fault)];
}

namespace {

int DrawFailingCount(Rng& rng) {
    int roll = rng.Pick(100);
    int count = 0;
    while (roll >= FAILING_ATTEMPTS[static_cast<size_t>(count)]) {
        roll -= FAILING_ATTEMPTS[static_cast<size_t>(count++)];
    }
    return count;
}

// Between a twentieth and an eighth of the reply timeout: later than a clean reply (which comes within a
// millisecond or two), and far enough from the timeout that the rare stall of a loaded machine (tens of
// milliseconds, see the soak's round-trip figures) cannot push the reply past it.
int WellWithin(Rng& rng, const Timing& timing) {
    return rng.Between(std::max(1, timing.reply_ms / 20), std::max(2, timing.reply_ms / 8));
}

int DrawArg(Rng& rng, const FaultKind& fault, const GateKind& kind, const Timing& timing) {
    switch (fault.arg) {
        case Arg::FIXED:
            return fault.fixed_arg;
        case Arg::SOME_BYTES:
            return rng.Between(1, kind.reply_length - 1);
        case Arg::REPLY_BYTES:
            return kind.reply_length;
        case Arg::WITHIN:
            return WellWithin(rng, timing);
        case Arg::PAST_TIMEOUT:
            return timing.reply_ms * 5 / 4;
        case Arg::AFTER_GIVE_UP:
            return timing.late_after_ms;
        case Arg::NONE:
            break;
    }
    return 0;
}

// A kind drawn by the weights `weight_of` gives the table's entries.
template <typename Weight>
const FaultKind& DrawKind(Rng& rng, Weight weight_of) {
    int total = 0;
    for (const FaultKind& kind : FAULT_TABLE) {
        total += weight_of(kind);
    }
    int roll = rng.Pick(total);
    for (const FaultKind& kind : FAULT_TABLE) {
        if (roll < weight_of(kind)) {
            return kind;
        }
        roll -= weight_of(kind);
    }
    return FAULT_TABLE[0];
}

Attempt DrawAttempt(Rng& rng, const FaultKind& fault, const GateKind& kind, const Timing& timing) {
    if (fault.start_stop_only && kind.access != Access::WRITE) {
        return {};
    }
    return {fault.fault, DrawArg(rng, fault, kind, timing)};
}

// A late reply holds up every reply behind it in the simulator, so the attempts after it stay silent.
void MakeOneLate(Rng& rng, Plan& plan, const GateKind& kind, const Timing& timing) {
    const size_t late = static_cast<size_t>(rng.Pick(ATTEMPTS));
    plan[late] = DrawAttempt(rng, KindOf(Fault::LATE_AFTER), kind, timing);
    for (size_t i = late + 1; i < plan.size(); ++i) {
        plan[i] = {Fault::SILENT, 0};
    }
}

// The attempt that ends the plan goes where its kind must.
void PutEnding(Plan& plan, const Attempt& ending) {
    switch (KindOf(ending.fault).place) {
        case Place::ALONE:
            plan = {ending};
            return;
        case Place::BEFORE_CLEAN:
            if (plan.size() + 2 > ATTEMPTS) {
                plan.pop_back();
            }
            plan.push_back(ending);
            plan.push_back({});
            return;
        default:
            plan.push_back(ending);
    }
}

}  // namespace

// A request waits at most one reply timeout per attempt after its first command; a short reply costs a
// second read, which the margin covers.
Timing TimingFor(int reply_ticks) {
    const int reply_ms = reply_ticks * 10;
    return {reply_ms, ATTEMPTS * reply_ms + std::max(LATE_MARGIN_MS, reply_ms)};
}

Plan DrawPlan(Rng& rng, const GateKind& kind, const Timing& timing) {
    Plan plan;
    const int failing = DrawFailingCount(rng);
    for (int i = 0; i < failing; ++i) {
        const FaultKind& fault = DrawKind(rng, [](const FaultKind& k) { return k.failing_weight; });
        plan.push_back(DrawAttempt(rng, fault, kind, timing));
    }
    if (failing == ATTEMPTS) {
        if (rng.Chance(LATE_AFTER_PERCENT)) {
            MakeOneLate(rng, plan, kind, timing);
        }
        return plan;
    }
    const FaultKind& ending = DrawKind(rng, [](const FaultKind& k) { return k.ending_weight; });
    PutEnding(plan, DrawAttempt(rng, ending, kind, timing));
    return plan;
}

int LateAfterMs(const Plan& plan) {
    for (const Attempt& attempt : plan) {
        if (KindOf(attempt.fault).effect.left == Left::AFTER_GIVE_UP) {
            return attempt.arg;
        }
    }
    return 0;
}

int NominalMs(const Plan& plan, const Timing& timing) {
    int ms = 0;
    for (const Attempt& attempt : plan) {
        const FaultKind& kind = KindOf(attempt.fault);
        ms += kind.arg_waited > 0 ? kind.arg_waited * attempt.arg : kind.effect.timeouts * timing.reply_ms;
    }
    return ms;
}

std::string FaultCommand(int panel, const Attempt& attempt) {
    const FaultKind& kind = KindOf(attempt.fault);
    if (kind.command.empty()) {
        return "";
    }
    const std::string head = "fault " + std::to_string(panel) + " " + std::string(kind.command);
    return kind.arg == Arg::NONE ? head : head + " 1 " + std::to_string(attempt.arg);
}

}  // namespace zorfr::soak
