// The soak's counts: what it asked, what the line did, what came back, and every mismatch found.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/soak/fault_plan.h"
#include "tests/soak/gate_kinds.h"

namespace zorfr::soak {

enum class Check { RESULT, VALUE, EXCHANGE, LOG, LINE, STATE, CONTROL };
constexpr int CHECKS = 7;

struct Figures {
    int requests = 0;
    std::array<int, 2> by_connection{};
    std::array<int, FAULT_KINDS> faults{};  // attempts, by what the line did to them
    int unplayed = 0;                       // requests to a panel nobody plays: four unanswered attempts
    int refused_by_mode = 0;                // starts and stops the panel refused: not in remote mode
    std::array<std::array<int, 3>, 3> results{};  // by Access, then OK, REJECTED, FAILED
    std::array<int, CHECKS> mismatches{};
    int late_bytes_waiting = 0;     // late replies that had arrived, unread, before the next request
    int garbage_tails_waiting = 0;  // replies behind junk, left for the next request's purge
    // What the protocol cannot tell (no checksum), counted rather than hidden.
    int junk_no_value = 0;    // reads of junk only: the old value stays
    int junk_as_value = 0;    // annunciator reads of junk only: stored as "every bit set"
    int obeyed_rejected = 0;  // starts/stops obeyed whose acknowledgement was junk
    int obeyed_failed = 0;    // starts/stops obeyed whose acknowledgement never came whole
    std::vector<std::string> details;

    void Mismatch(Check check, const std::string& detail);
    int TotalMismatches() const;
    void Print(std::FILE* out, uint32_t seed, int reply_ms, double seconds) const;
};

}  // namespace zorfr::soak
