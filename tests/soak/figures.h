// The soak's counts: what it asked, what the line did, what came back, how near the timing came to its
// edges, and every mismatch found. The figures of several parts add up (figures_file.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/soak/fault_plan.h"
#include "tests/soak/gate_kinds.h"

namespace zorfr::soak {

enum class Check { RESULT, VALUE, EXCHANGE, LOG, LINE, STATE, CONTROL };
constexpr int CHECKS = 7;

// Requests by whole milliseconds.
using Histogram = std::map<int, int>;

// What the protocol lets through by design (it has no checksum), by the fault kind that let it through.
struct KindFigures {
    int attempts = 0;         // attempts the line treated so
    int value_differs = 0;    // reads that ended on it and stored a value other than the panel's
    int obeyed_rejected = 0;  // starts/stops the panel obeyed, reported REJECTED
    int obeyed_failed = 0;    // starts/stops the panel obeyed (first on such an attempt), reported FAILED
    int stale_taken = 0;      // replies to an earlier command taken for this one's
    // Requests of one attempt ending on it, with nothing to purge first: the reply timeout less the time
    // the call took beyond its pause, which is at least the time from command to complete reply.
    Histogram headroom;
};

struct Figures {
    int requests = 0;
    std::array<int, 2> by_connection{};
    std::array<KindFigures, FAULT_KINDS> kinds{};
    int unplayed = 0;         // requests to a panel nobody plays: four unanswered attempts
    int refused_by_mode = 0;  // starts and stops the panel refused: not in remote mode
    std::array<std::array<int, 3>, 3> results{};  // by Access, then OK, REJECTED, FAILED
    std::array<int, CHECKS> mismatches{};
    int late_bytes_waiting = 0;        // late replies that had arrived, unread, before the next request
    int garbage_tails_waiting = 0;     // replies behind junk (or an echo, or a reply taken by the next
                                       // attempt), left for the next request's purge
    int unforeseen_tails_waiting = 0;  // misread replies and noise, left for it too
    int junk_no_value = 0;             // reads of junk only: the old value stays
    int stale_missed = 0;              // slow replies past the timeout that a stall let in on time, or purged
    // Late replies after the give-up: how long after the request returned they were due at the soonest.
    Histogram late_margin;
    // Replies taken by the attempt after theirs: how long before that attempt's timeout they came.
    Histogram stale_margin;
    // Control commands by their round trip: the soak under Wine to the simulator and back over a pty line,
    // the path a reply takes, timed on its own as the machine's load stretches it.
    Histogram round_trip;
    // Where the time went, in microseconds: driver calls, control commands, waiting for late replies.
    long long driver_us = 0, control_us = 0, waiting_us = 0;
    std::vector<std::string> details;
    int stalled = 0;  // requests whose mismatches a stall of the machine explains (see stall.h)
    std::vector<std::string> stalled_details;

    void Mismatch(Check check, const std::string& detail);
    int TotalMismatches() const;
    // No mismatch, and stalls in at most one request of 200.
    bool Passed() const;
};

constexpr size_t DETAILS_KEPT = 40;

// Everything but the heading; `seconds` is the run's wall time and `lines` the lines it ran on.
void PrintFigures(std::FILE* out, const Figures& figures, double seconds, int lines);

}  // namespace zorfr::soak
