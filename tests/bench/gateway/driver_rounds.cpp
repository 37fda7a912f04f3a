// The yardstick of the gateway's round: the same gates of one panel read straight through zorfr.dll's
// ZorMain, one request after another as a bare host makes them; prints the median of the rounds' times.
// With --each, also a line per request as it ends (its gate and the driver's result), for a test that
// holds a listener on the line to what this host asked.
//   driver_rounds DEVICE PANEL ROUNDS TIMEOUT_MS [--each]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/driver_host.h"

namespace {

constexpr const char* SINGLES[] = {"I1", "I2", "I3", "I4", "I5", "I6", "P1", "P2", "P3",
                                   "P4", "T1", "T2", "T3", "T4", "A1", "A2", "A3", "A4"};

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    const bool each = argc == 6 && std::string(argv[5]) == "--each";
    if (argc != 5 && !each) {
        std::fprintf(stderr, "usage: driver_rounds DEVICE PANEL ROUNDS TIMEOUT_MS [--each]\n");
        return 64;
    }
    const std::string panel = (std::atoi(argv[2]) < 10 ? "0" : "") + std::to_string(std::atoi(argv[2]));
    const int rounds = std::atoi(argv[3]);
    zorfr::test::DriverHost host;
    if (host.Open(argv[1], std::atoi(argv[4]) / 10) != 0) {
        std::fprintf(stderr, "driver_rounds: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<double> times;
    int failed = 0;
    for (int r = 0; r <= rounds; ++r) {
        const double began = NowMs();
        zorfr::test::GateValue value{};
        const auto done = [&](const std::string& gate, int32_t result) {
            failed += result != 0 ? 1 : 0;
            if (each) {
                std::printf("%s %d\n", gate.c_str(), static_cast<int>(result));
            }
        };
        for (const char* gate : SINGLES) {
            done(panel + gate, host.Read(panel + gate, value));
        }
        done(panel + "S1", host.ReadBlock(panel + "S1", value));
        if (r > 0) {  // the first round warms up
            times.push_back(NowMs() - began);
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("rounds %zu median %.1f p10 %.1f p90 %.1f failed %d\n", times.size(), times[times.size() / 2],
                times[times.size() / 10], times[times.size() * 9 / 10], failed);
    return failed == 0 ? 0 : 1;
}
