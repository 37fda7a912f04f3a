// One part of the fault soak: many requests through the real zorfr.dll on a pair of lines, each line played
// by its own simulator that injects, request by request, the faults the soak chose, while panel values
// change. Every result, stored value, exchange, log line and byte left on the line is checked against what
// the line did. The two connections take turns on one thread, as the host's calls never overlap, and both
// play the same panel numbers with values no other field shows: a value of one line showing on the other
// is a mismatch. Prints its figures (and saves them for the report over all parts); exits 1 on a mismatch.
//
//   zorfr-soak [--requests N] [--seed S] [--part K] [--ticks T] [--figures FILE]
//
// With --part, the part's own seed is derived from S and K, so one part of a run can be repeated alone.
// Lines (from with_line.sh): 1 and 3 are the driver's, 2 and 4 the simulators' control lines.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/soak/connection.h"
#include "tests/soak/figures.h"
#include "tests/soak/figures_file.h"
#include "tests/soak/run_request.h"
#include "tests/soak/soak_request.h"

namespace zorfr::soak {
namespace {

constexpr int PROGRESS_EVERY = 500;

constexpr int LINES = 2;

struct Options {
    int requests = 400;
    uint32_t seed = 0;
    bool seeded = false;
    int part = -1;  // none: the seed is the part's own
    int ticks = 10;
    std::string figures;  // where to save the figures, if anywhere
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
        } else if (name == "--part") {
            options.part = std::atoi(value);
        } else if (name == "--ticks") {
            options.ticks = std::atoi(value);
        } else if (name == "--figures") {
            options.figures = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.requests > 0 && options.ticks > 0;
}

uint32_t TimeSeed() {
    return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count() % 1000000007);
}

// seed_seq's mixing is fixed by the standard, so a part's seed is the same on every build.
uint32_t PartSeed(uint32_t run_seed, int part) {
    std::seed_seq mix{run_seed, static_cast<uint32_t>(part)};
    std::array<uint32_t, 1> seed{};
    mix.generate(seed.begin(), seed.end());
    return seed[0];
}

// Both lines must play the same panel numbers, so that a value of one line showing on the other is caught.
bool SamePanels(const Connection& a, const Connection& b) {
    return a.model->panels() == b.model->panels() && a.unplayed == b.unplayed;
}

}  // namespace

void Finish(const Options& options, const PartHeading& heading, const Figures& figures) {
    std::printf("seed        %u", heading.seed);
    if (options.part >= 0) {
        std::printf(" (part %d of run seed %u: repeat with --seed %u --part %d)", heading.part,
                    heading.run_seed, heading.run_seed, heading.part);
    } else {
        std::printf(" (repeat with --seed %u)", heading.seed);
    }
    std::printf(", reply timeout %d ms\n", heading.reply_ms);
    PrintFigures(stdout, figures, heading.seconds, LINES);
    if (!options.figures.empty() && !SaveFigures(options.figures, heading, figures)) {
        std::fprintf(stderr, "zorfr soak: cannot write %s\n", options.figures.c_str());
    }
}

int Soak(const Options& options) {
    const Clock::time_point start = Clock::now();
    const Timing timing = TimingFor(options.ticks);
    PartHeading heading;
    heading.part = options.part;
    heading.run_seed = options.seed;
    heading.seed = options.part >= 0 ? PartSeed(options.seed, options.part) : options.seed;
    heading.reply_ms = timing.reply_ms;
    std::printf("zorfr soak: seed %u, %d requests, reply timeout %d ms\n", heading.seed, options.requests,
                timing.reply_ms);
    std::fflush(stdout);
    Rng rng(heading.seed);
    ValuePool pool;
    Figures figures;
    Connection a("A", "ZORFR_LINE1_COM", "ZORFR_LINE2_COM");
    Connection b("B", "ZORFR_LINE3_COM", "ZORFR_LINE4_COM");
    if (!a.Start(options.ticks, pool, rng, figures) || !b.Start(options.ticks, pool, rng, figures) ||
        !SamePanels(a, b) || !a.probe->ready() || !b.probe->ready()) {
        std::fprintf(stderr, "zorfr soak: the lines are not set up\n");
        figures.Mismatch(Check::CONTROL, "the lines are not set up");
        Finish(options, heading, figures);
        return 1;
    }
    Connection* lines[2] = {&a, &b};
    for (int i = 0; i < options.requests; ++i) {
        Connection& c = *lines[i % 2];
        const SoakRequest request = DrawRequest(rng, *c.model, c.unplayed, timing);
        RunRequest(c, request, timing, figures);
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
    heading.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Finish(options, heading, figures);
    // The last line tells a finished run from one cut short: a Wine program whose server is ended under it
    // can exit with status 0.
    const bool passed = figures.Passed();
    std::printf("zorfr soak: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}

}  // namespace zorfr::soak

int main(int argc, char** argv) {
    zorfr::soak::Options options;
    if (!zorfr::soak::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: zorfr-soak [--requests N] [--seed S] [--part K] [--ticks T] [--figures FILE]\n");
        return 2;
    }
    if (!options.seeded) {
        options.seed = zorfr::soak::TimeSeed();
    }
    return zorfr::soak::Soak(options);
}
