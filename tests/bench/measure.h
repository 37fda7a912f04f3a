// The timing loops: a request through the driver beside the bare exchange that does the same on the line.
#pragma once

#include <string>
#include <vector>

#include "tests/bench/bare_exchange.h"
#include "tests/bench/requests.h"
#include "tests/support/driver_host.h"
#include "tests/support/sim_control.h"

namespace zorfr::bench {

struct Timing {
    std::vector<double> driver;  // ms per request
    std::vector<double> bare;    // ms per bare exchange
    std::vector<double> cpu;     // process CPU ms per request (silent panel only)
    int requests = 0;            // driver requests made, warm-up included
    int failed = 0;              // requests or bare exchanges with an unexpected outcome
    int commands = 0;            // what the simulator saw during the timed runs
    int expected = 0;            // what it should have seen
};

// Alternates driver requests and bare exchanges, after one untimed round of each kind.
Timing TimeRequest(test::DriverHost& host, BareLine& bare, test::SimControl& sim, const BenchRequest& request,
                   int runs);
// The request to a panel made silent: each must fail after all its attempts.
Timing TimeSilentRequest(test::DriverHost& host, test::SimControl& sim, const BenchRequest& request,
                         int runs);
// "" when everything went as expected, else what did not, for the figure's note.
std::string Problems(const Timing& timing, int runs);

}  // namespace zorfr::bench
