/*
 * Times requests through the driver one by one and checks each outcome as it goes. The simulator's
 * command counter is reset just before the timed runs and read just after them, so that Problems
 * can tell whether the line carried exactly the expected traffic. The run number's parity picks
 * the command, which keeps driver and bare exchange on the same one.
 */
#include "tests/bench/measure.h"

#include "tests/bench/clock.h"

namespace zorfr::bench {
namespace {

using test::FAILED;
using test::OK;
constexpr int WARM_UP = 2;  // a start and a stop, so the panel's state is where it began

int32_t CallDriver(test::DriverHost& host, const BenchRequest& request, int run) {
    test::GateValue value{};
    switch (request.access) {
        case Access::READ:
            return host.Read(request.gate, value);
        case Access::READ_BLOCK:
            return host.ReadBlock(request.gate, value);
        case Access::WRITE:
            // Even runs start and odd runs stop, in the order of the request's two commands.
            return host.Write(request.gate, run % 2 == 0 ? 1 : 0);
    }
    return -1;
}

bool CallBare(BareLine& bare, const BenchRequest& request, int run) {
    return bare.Exchange(request.commands[run % 2], request.reply_chars, request.pause_ms);
}

int SimCommands(test::SimControl& sim) {
    // The leading 0 lets an empty field parse as 0 instead of throwing; "12" becomes "012", still
    // 12.
    return std::stoi("0" + sim.Field("stats", "commands"));
}

}  // namespace

Timing TimeRequest(test::DriverHost& host, BareLine& bare, test::SimControl& sim, const BenchRequest& request,
                   int runs) {
    Timing timing;
    for (int run = 0; run < WARM_UP; ++run) {
        timing.failed += CallDriver(host, request, run) != OK;
        timing.failed += !CallBare(bare, request, run);
    }
    timing.requests = WARM_UP + runs;
    // Reset after the warm-up, so its commands stay out of the count, although its failures are
    // kept.
    sim.Send("reset");
    for (int run = 0; run < runs; ++run) {
        double start = WallMs();
        timing.failed += CallDriver(host, request, run) != OK;
        timing.driver.push_back(WallMs() - start);
        start = WallMs();
        timing.failed += !CallBare(bare, request, run);
        timing.bare.push_back(WallMs() - start);
    }
    timing.commands = SimCommands(sim);
    // One command from the driver and one from the bare exchange per run: 10 runs give 20.
    timing.expected = 2 * runs;
    return timing;
}

Timing TimeSilentRequest(test::DriverHost& host, test::SimControl& sim, const BenchRequest& request,
                         int runs) {
    Timing timing;
    // Panel 5 is the one the gates in REQUESTS address.
    sim.Send("fault 5 silent always");
    sim.Send("reset");
    for (int run = 0; run < runs; ++run) {
        const double cpu = ProcessCpuMs();
        const double start = WallMs();
        // Here FAILED is the expected outcome, and a request that succeeds is counted as wrong.
        timing.failed += CallDriver(host, request, run) != FAILED;
        timing.driver.push_back(WallMs() - start);
        timing.cpu.push_back(ProcessCpuMs() - cpu);
    }
    timing.requests = runs;
    timing.commands = SimCommands(sim);
    // Each request is sent again until its attempts run out: 10 runs give 4 * 10 = 40 commands.
    timing.expected = ATTEMPTS * runs;
    // Lets panel 5 answer again for whatever is timed next.
    sim.Send("clear 5");
    return timing;
}

std::string Problems(const Timing& timing, int runs) {
    std::string problems;
    if (timing.failed > 0) {
        problems += " !! " + std::to_string(timing.failed) + " unexpected outcomes in " +
                    std::to_string(runs) + " runs";
    }
    if (timing.commands != timing.expected) {
        problems += " !! the simulator saw " + std::to_string(timing.commands) + " commands, not " +
                    std::to_string(timing.expected);
    }
    return problems;
}

}  // namespace zorfr::bench
