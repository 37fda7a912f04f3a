// What the line does to each attempt of one request, decided before the request and queued on the
// simulator through its control line, so the soak knows what the driver must make of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/soak/gate_kinds.h"
#include "tests/soak/rng.h"

namespace zorfr::soak {

enum class Fault {
    NONE,          // a clean reply
    SILENT,        // no reply
    SHORT,         // part of the reply, then nothing
    PIECES,        // the reply in three pieces, well within the reply timeout
    LATE_IN_TIME,  // the reply late, well within the reply timeout
    LATE_AFTER,    // the reply only after the whole request has given up
    GARBAGE,       // as many junk bytes as the reply is long, then the reply
    REFUSE,        // a start or stop answered N and not obeyed
};
constexpr int FAULT_KINDS = 8;

std::string_view FaultName(Fault fault);
// The attempt gets no complete reply, so the driver tries again.
bool Fails(Fault fault);

struct Attempt {
    Fault fault = Fault::NONE;
    int arg = 0;  // bytes (short, garbage) or milliseconds (pieces, late)
};

// The attempts the driver makes, in order. Four failing attempts make the request fail; otherwise the last
// attempt gets a complete reply.
using Plan = std::vector<Attempt>;

struct Timing {
    int reply_ms;       // the driver's reply timeout
    int late_after_ms;  // later than anything a request can still be waiting for
};

Timing TimingFor(int reply_ticks);

Plan DrawPlan(Rng& rng, const GateKind& kind, const Timing& timing);

// How long after its command the plan's reply that comes after the give-up is sent (0 when none does).
int LateAfterMs(const Plan& plan);

// The control command that queues the attempt's fault for the panel ("" for a clean reply).
std::string FaultCommand(int panel, const Attempt& attempt);

}  // namespace zorfr::soak
