#include "tests/soak/fault_plan.h"

#include <algorithm>
#include <array>

namespace zorfr::soak {
namespace {

constexpr int ATTEMPTS = 4;
// Percent of requests with 0, 1, 2, 3 and 4 failing attempts.
constexpr std::array<int, ATTEMPTS + 1> FAILING_ATTEMPTS = {60, 22, 7, 5, 6};
// Of the requests that fail, the percent where one attempt's reply comes after the request gave up.
constexpr int LATE_AFTER_PERCENT = 35;
constexpr int SILENT_PERCENT = 65;  // of the failing attempts; the others get a short reply
// Margin of a late reply beyond the last moment a request can still read it: a loaded machine may be slow.
constexpr int LATE_MARGIN_MS = 500;

struct Weighted {
    Fault fault;
    int weight;
};
constexpr std::array<Weighted, 5> LAST_ATTEMPT = {{
    {Fault::NONE, 40},
    {Fault::PIECES, 15},
    {Fault::LATE_IN_TIME, 15},
    {Fault::GARBAGE, 15},
    {Fault::REFUSE, 15},  // start/stop only; a clean reply elsewhere
}};

int DrawFailingCount(Rng& rng) {
    int roll = rng.Pick(100);
    int count = 0;
    while (roll >= FAILING_ATTEMPTS[static_cast<size_t>(count)]) {
        roll -= FAILING_ATTEMPTS[static_cast<size_t>(count++)];
    }
    return count;
}

// Between a tenth and a quarter of the reply timeout: far from it, and not zero.
int WellWithin(Rng& rng, const Timing& timing) {
    return rng.Between(std::max(1, timing.reply_ms / 10), std::max(2, timing.reply_ms / 4));
}

// A short reply costs two reply timeouts (the driver reads on while bytes come), so it is the rarer one.
Attempt DrawFailing(Rng& rng, const GateKind& kind) {
    if (rng.Chance(SILENT_PERCENT)) {
        return {Fault::SILENT, 0};
    }
    return {Fault::SHORT, rng.Between(1, kind.reply_length - 1)};
}

Attempt DrawLast(Rng& rng, const GateKind& kind, const Timing& timing) {
    int roll = rng.Pick(100);
    size_t i = 0;
    while (roll >= LAST_ATTEMPT[i].weight) {
        roll -= LAST_ATTEMPT[i++].weight;
    }
    switch (LAST_ATTEMPT[i].fault) {
        case Fault::PIECES:
            return {Fault::PIECES, WellWithin(rng, timing)};
        case Fault::LATE_IN_TIME:
            return {Fault::LATE_IN_TIME, WellWithin(rng, timing)};
        case Fault::GARBAGE:
            return {Fault::GARBAGE, kind.reply_length};
        case Fault::REFUSE:
            return {kind.access == Access::WRITE ? Fault::REFUSE : Fault::NONE, 0};
        default:
            return {};
    }
}

// A late reply holds up every reply behind it in the simulator, so the attempts after it stay silent.
void MakeOneLate(Rng& rng, Plan& plan, const Timing& timing) {
    const size_t late = static_cast<size_t>(rng.Pick(ATTEMPTS));
    plan[late] = {Fault::LATE_AFTER, timing.late_after_ms};
    for (size_t i = late + 1; i < plan.size(); ++i) {
        plan[i] = {Fault::SILENT, 0};
    }
}

}  // namespace

std::string_view FaultName(Fault fault) {
    static constexpr std::array<std::string_view, FAULT_KINDS> NAMES = {
        "none", "silent", "short", "pieces", "late in time", "late after give-up", "garbage", "refuse"};
    return NAMES[static_cast<size_t>(fault)];
}

bool Fails(Fault fault) {
    return fault == Fault::SILENT || fault == Fault::SHORT || fault == Fault::LATE_AFTER;
}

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
        plan.push_back(DrawFailing(rng, kind));
    }
    if (failing == ATTEMPTS) {
        if (rng.Chance(LATE_AFTER_PERCENT)) {
            MakeOneLate(rng, plan, timing);
        }
        return plan;
    }
    plan.push_back(DrawLast(rng, kind, timing));
    return plan;
}

int LateAfterMs(const Plan& plan) {
    for (const Attempt& attempt : plan) {
        if (attempt.fault == Fault::LATE_AFTER) {
            return attempt.arg;
        }
    }
    return 0;
}

std::string FaultCommand(int panel, const Attempt& attempt) {
    const std::string head = "fault " + std::to_string(panel) + " ";
    const std::string arg = " 1 " + std::to_string(attempt.arg);
    switch (attempt.fault) {
        case Fault::SILENT:
            return head + "silent";
        case Fault::SHORT:
            return head + "short" + arg;
        case Fault::PIECES:
            return head + "pieces" + arg;
        case Fault::LATE_IN_TIME:
        case Fault::LATE_AFTER:
            return head + "late" + arg;
        case Fault::GARBAGE:
            return head + "garbage" + arg;
        case Fault::REFUSE:
            return head + "refuse";
        default:
            return "";
    }
}

}  // namespace zorfr::soak
