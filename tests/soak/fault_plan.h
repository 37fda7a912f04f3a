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
    NONE,               // a clean reply
    SILENT,             // no reply
    SHORT,              // part of the reply, then nothing
    PIECES,             // the reply in three pieces, well within the reply timeout
    LATE_IN_TIME,       // the reply late, well within the reply timeout
    LATE_AFTER,         // the reply only after the whole request has given up
    GARBAGE,            // as many junk bytes as the reply is long, then the reply
    REFUSE,             // a start or stop answered N and not obeyed
    ECHO,               // the command's own bytes first, then the reply
    SLOWER_PANEL,       // the reply sent at half the line's speed: about twice as many garbled bytes
    FASTER_PANEL,       // the reply sent at twice the line's speed: about half as many
    SLOW_IN_TIME,       // a think time well within the reply timeout
    SLOW_PAST_TIMEOUT,  // a think time of 1.25 reply timeouts: the next attempt takes the reply
    BABBLE,             // noise on the line from before the command until it is cleared
};
constexpr int FAULT_KINDS = 14;

// How a fault's argument is drawn.
enum class Arg {
    NONE,
    FIXED,          // the table's value
    SOME_BYTES,     // 1 to one less than the reply's length
    REPLY_BYTES,    // the reply's length
    WITHIN,         // milliseconds well within the reply timeout
    PAST_TIMEOUT,   // milliseconds past the reply timeout, far from twice it (nearer once it: see Outcome)
    AFTER_GIVE_UP,  // milliseconds past the moment the request has given up
};

// What a read that ends on the attempt stores: the panel's value, what junk decodes to (see JunkValue),
// whatever the bytes happened to be (the value slots may take anything, nothing else may change), or junk's
// on a single gate but anything on the set-point block (GARBLED: a misread reply, whose first byte is never
// a digit, blank, sign, letter or '*', while bytes further on can be '0', '3' or a form feed).
enum class Stored { PANEL, JUNK, ANY, GARBLED };
// What a write makes of the answer it ends on (a panel that is not in remote mode refuses a clean one);
// ANY: acknowledged or junk, as it happens.
enum class Answer { ACKNOWLEDGED, REFUSED, JUNK, ANY };
// Bytes that wait on the line after the request, for the next request's purge: the reply behind junk (or
// behind the attempt that took this one's reply), as many as the command (behind an echo), a reply that
// comes after the give-up, a count nobody can foretell (a misread reply), or noise that goes on until the
// soak clears the panel's faults.
enum class Left { NONE, REPLY, COMMAND, AFTER_GIVE_UP, SOME, NOISE };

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

// Where a fault kind goes in a plan: drawn by the weights among the failing attempts or as the attempt
// that ends a request; in a request whose every attempt fails; alone in its request (noise would reach the
// attempts before it); or just before a clean attempt, which takes this attempt's late reply.
enum class Place { DRAWN, FAILED_REQUEST, ALONE, BEFORE_CLEAN };

struct FaultKind {
    Fault fault;
    std::string_view name;     // in the figures
    std::string_view command;  // the simulator's name of the fault
    Arg arg;
    int fixed_arg;
    int arg_waited;  // how many times its argument the reply takes to come (pieces: two gaps)
    Effect effect;
    Place place;
    int failing_weight;    // of the failing attempts
    int ending_weight;     // of the attempts that end a request
    bool start_stop_only;  // drawn elsewhere, the attempt gets a clean reply
};

extern const std::array<FaultKind, FAULT_KINDS> FAULT_TABLE;

const FaultKind& KindOf(Fault fault);

struct Attempt {
    Fault fault = Fault::NONE;
    int arg = 0;  // bytes, milliseconds or bytes a second, as the kind's Arg says
};

// The attempts the driver makes, in order. Four failing attempts make the request fail; otherwise the last
// attempt ends it (with the reply of the one before, after a slow one past the timeout).
using Plan = std::vector<Attempt>;

struct Timing {
    int reply_ms;       // the driver's reply timeout
    int late_after_ms;  // later than anything a request can still be waiting for
};

Timing TimingFor(int reply_ticks);

Plan DrawPlan(Rng& rng, const GateKind& kind, const Timing& timing);

// How long after its command the plan's reply that comes after the give-up is sent (0 when none does).
int LateAfterMs(const Plan& plan);

// How long the driver takes over the plan on an idle machine, after its pause: the failing attempts' reply
// timeouts and the time the reply it takes needs to come.
int NominalMs(const Plan& plan, const Timing& timing);

// The control command that queues the attempt's fault for the panel ("" for a clean reply).
std::string FaultCommand(int panel, const Attempt& attempt);

}  // namespace zorfr::soak
