// The fault soak: many requests through the real zorfr.dll on two lines at once, each line played by its
// own simulator that injects, request by request, the faults the soak chose, while panel values change.
// Every result, stored value, exchange, log line and byte left on the line is checked against what the
// line did. Prints its figures; exits 1 on any mismatch.
//
//   zorfr-soak [--requests N] [--seed S] [--ticks T]
//
// Lines (from with_line.sh): 1 and 3 are the driver's, 2 and 4 the simulators' control lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/soak/connection.h"
#include "tests/soak/figures.h"
#include "tests/soak/run_request.h"
#include "tests/soak/soak_request.h"

namespace zorfr::soak {
namespace {

constexpr int PROGRESS_EVERY = 1000;

struct Options {
    int requests = 400;
    uint32_t seed = 0;
    bool seeded = false;
    int ticks = 10;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--requests") {
            options.requests = std::atoi(value);
        } else if (name == "--seed") {
            options.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
            options.seeded = true;
        } else if (name == "--ticks") {
            options.ticks = std::atoi(value);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.requests > 0 && options.ticks > 0;
}

uint32_t TimeSeed() {
    return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
}

// Both lines must play the same panel numbers, so that a value of one line showing on the other is caught.
bool SamePanels(const Connection& a, const Connection& b) {
    return a.model->panels() == b.model->panels() && a.unplayed == b.unplayed;
}

}  // namespace

int Soak(const Options& options) {
    const Clock::time_point start = Clock::now();
    const Timing timing = TimingFor(options.ticks);
    std::printf("zorfr soak: seed %u, %d requests, reply timeout %d ms\n", options.seed, options.requests,
                timing.reply_ms);
    std::fflush(stdout);
    Rng rng(options.seed);
    ValuePool pool;
    Figures figures;
    Connection a("A", "ZORFR_LINE1_COM", "ZORFR_LINE2_COM");
    Connection b("B", "ZORFR_LINE3_COM", "ZORFR_LINE4_COM");
    if (!a.Start(options.ticks, pool, rng, figures) || !b.Start(options.ticks, pool, rng, figures) ||
        !SamePanels(a, b) || !a.probe->ready() || !b.probe->ready()) {
        std::fprintf(stderr, "zorfr soak: the lines are not set up\n");
        figures.Print(stdout, options.seed, timing.reply_ms, 0);
        return 1;
    }
    Connection* lines[2] = {&a, &b};
    for (int i = 0; i < options.requests; ++i) {
        Connection& c = *lines[i % 2];
        const SoakRequest request = DrawRequest(rng, *c.model, c.unplayed, timing);
        RunRequest(c, request, figures);
        ++figures.by_connection[static_cast<size_t>(i % 2)];
        if ((i + 1) % PROGRESS_EVERY == 0) {
            std::printf("  %d requests, %d mismatches\n", i + 1, figures.TotalMismatches());
            std::fflush(stdout);
        }
    }
    a.CheckPanels(figures);
    b.CheckPanels(figures);
    a.host.Shutdown();
    b.host.Shutdown();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.Print(stdout, options.seed, timing.reply_ms, seconds);
    // The last line tells a finished run from one cut short: a Wine program whose server is ended under it
    // can exit with status 0.
    const bool passed = figures.TotalMismatches() == 0;
    std::printf("zorfr soak: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}

}  // namespace zorfr::soak

int main(int argc, char** argv) {
    zorfr::soak::Options options;
    if (!zorfr::soak::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: zorfr-soak [--requests N] [--seed S] [--ticks T]\n");
        return 2;
    }
    if (!options.seeded) {
        options.seed = zorfr::soak::TimeSeed();
    }
    return zorfr::soak::Soak(options);
}
