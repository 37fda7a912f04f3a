// What the line does to each attempt of one request, decided before the request and queued on the
// simulator through its control line, so the soak knows what the driver must make of it. Every fault kind
// is one entry of a table: how often it is drawn, how its argument is drawn, and what the driver must make
// of an attempt that meets it.
#pragma once

#include <array>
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

// How a fault's argument is drawn.
enum class Arg {
    NONE,
    SOME_BYTES,     // 1 to one less than the reply's length
    REPLY_BYTES,    // the reply's length
    WITHIN,         // milliseconds well within the reply timeout
    AFTER_GIVE_UP,  // milliseconds past the moment the request has given up
};

// What a read that ends on the attempt stores.
enum class Stored { PANEL, JUNK };
// What a write makes of the answer it ends on (a panel that is not in remote mode refuses a clean one).
enum class Answer { ACKNOWLEDGED, REFUSED, JUNK };
// Bytes of the attempt's reply that wait on the line after the request, for the next request's purge.
enum class Left { NONE, REPLY, AFTER_GIVE_UP };

// The model's expectation of an attempt that meets the fault.
struct Effect {
    bool completes;  // the driver gets a reply's length of bytes in time and ends the request on it
    int timeouts;    // reply timeouts the driver waits out on a failing attempt (a short reply: two reads)
    bool replies;    // the simulator counts a reply
    bool obeyed;     // a start or stop that reaches a panel in remote mode is carried out
    Stored stored;
    Answer answer;
    Left left;
};

// Where a fault kind is drawn: among the attempts that fail, or as the attempt that ends a request.
// A late reply after the give-up is placed by the plan itself, in requests whose every attempt fails.
struct FaultKind {
    Fault fault;
    std::string_view name;     // in the figures
    std::string_view command;  // the simulator's name of the fault
    Arg arg;
    Effect effect;
    int failing_weight;    // of the failing attempts
    int ending_weight;     // of the attempts that end a request
    bool start_stop_only;  // drawn elsewhere, the attempt gets a clean reply
};

extern const std::array<FaultKind, FAULT_KINDS> FAULT_TABLE;

const FaultKind& KindOf(Fault fault);

struct Attempt {
    Fault fault = Fault::NONE;
    int arg = 0;  // bytes or milliseconds, as the kind's Arg says
};

// The attempts the driver makes, in order. Four failing attempts make the request fail; otherwise the last
// attempt ends it.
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
