// What one request adds to the figures: its results and faults, what the protocol let through by design,
// and how near its timing came to the edges.
#pragma once

#include <cstdint>

#include "tests/soak/connection.h"
#include "tests/soak/figures.h"
#include "tests/soak/outcome.h"
#include "tests/soak/soak_request.h"

namespace zorfr::soak {

// `before` is the gate's buffer before the call (reads only), `tail` the bytes left on the line after it.
void Count(Connection& c, const SoakRequest& r, const Outcome& out, int32_t result,
           const test::GateValue& before, int tail, Figures& figures);

// `purged`: bytes waited on the line before the call, so its purge took part of the call's time.
void Measure(const SoakRequest& r, const Outcome& out, bool purged, Clock::time_point called,
             Clock::time_point returned, const Timing& timing, Figures& figures);

}  // namespace zorfr::soak
