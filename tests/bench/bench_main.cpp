// Measures what a request costs through the real zorfr.dll, on pty lines to the panel simulator, against
// what the line allows, and prints the figures. It asserts nothing about time.
//   zorfr_bench [--runs N] [--silent-runs N]
// Lines, as with_line.sh names them: 1 an instant panel and 2 its control; 3 a panel paced at 9600 baud 8E1
// and 4 its control. Both simulators play panel 5. Exit status 1 if a request or exchange went wrong.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "tests/bench/bare_exchange.h"
#include "tests/bench/clock.h"
#include "tests/bench/heap_watch.h"
#include "tests/bench/measure.h"
#include "tests/bench/report.h"
#include "tests/bench/requests.h"
#include "tests/support/driver_loader.h"
#include "tests/support/lines.h"

namespace zorfr::bench {
namespace {

using test::Env;

struct Options {
    int runs = 21;
    int silent_runs = 7;
};

struct LineSetup {
    const char* data;
    const char* control;
    int32_t ticks;  // the driver's reply timeout, 10 ms each
};

// The instant line's timeout is short so the silent panel costs little; a paced set-point screen needs more.
constexpr LineSetup INSTANT{"ZORFR_LINE1_COM", "ZORFR_LINE2_COM", 20};
constexpr LineSetup PACED{"ZORFR_LINE3_COM", "ZORFR_LINE4_COM", 100};

// One panel line: its simulator's control, the driver's connection and, after it, the bare handle.
struct PanelLine {
    explicit PanelLine(const LineSetup& setup)
        : sim(setup.control),
          opened(host.Open(Env(setup.data), setup.ticks, test::PANEL_LINE)),
          bare(Env(setup.data), static_cast<uint32_t>(setup.ticks) * 10),
          timeout_ms(setup.ticks * 10.0) {}
    ~PanelLine() { host.Shutdown(); }
    bool ready() const { return sim.ready() && opened == 0 && bare.open(); }

    test::SimControl sim;
    test::DriverHost host;
    int32_t opened;
    BareLine bare;
    double timeout_ms;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        int* target = std::strcmp(argv[i], "--runs") == 0          ? &options.runs
                      : std::strcmp(argv[i], "--silent-runs") == 0 ? &options.silent_runs
                                                                   : nullptr;
        if (target == nullptr || (*target = std::atoi(argv[i + 1])) < 1) {
            return false;
        }
    }
    return argc % 2 == 1;
}

double WireLimitMs(const BenchRequest& request) {
    const double chars = static_cast<double>(std::strlen(request.commands[0]) + request.reply_chars);
    return request.pause_ms + chars * BITS_PER_CHAR * 1000.0 / PANEL_BAUD;
}

double Sum(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// Each figure against the bare exchange on the same port; returns the driver requests made.
int InstantSection(PanelLine& line, const Options& options, int& problems) {
    PrintSection("Instant panel; limit = the bare exchange (purge, write, read, + the reads' 20 ms pause)");
    int requests = 0;
    for (const BenchRequest& request : REQUESTS) {
        const Timing t = TimeRequest(line.host, line.bare, line.sim, request, options.runs);
        const Summary bare = Summarize(t.bare);
        const std::string trouble = Problems(t, options.runs);
        PrintFigure(request.label, Summarize(t.driver), bare.median,
                    "limit p10 " + Ms(bare.p10) + ", p90 " + Ms(bare.p90) + trouble);
        problems += !trouble.empty();
        requests += t.requests;
    }
    return requests;
}

// Each figure against the wire time at 9600 baud; the bare exchange on this line is shown beside it.
int PacedSection(PanelLine& line, const Options& options, int& problems) {
    PrintSection("Panel paced at 9600 baud 8E1; limit = pause + (command + reply chars) x 11 bits / 9600");
    int requests = 0;
    for (const BenchRequest& request : REQUESTS) {
        const Timing t = TimeRequest(line.host, line.bare, line.sim, request, options.runs);
        const double limit = WireLimitMs(request);
        const double bare = Summarize(t.bare).median;
        const std::string trouble = Problems(t, options.runs);
        PrintFigure(request.label, Summarize(t.driver), limit,
                    "bare exchange " + Ms(bare) + " (" + Ms(bare / limit, 3) + ")" + trouble);
        problems += !trouble.empty();
        requests += t.requests;
    }
    return requests;
}

int SilentSection(PanelLine& line, const Options& options, int& problems) {
    const BenchRequest& read = REQUESTS[0];
    PrintSection("Silent panel, reply timeout " + Ms(line.timeout_ms, 0) + " ms; limit = " +
                 std::to_string(read.pause_ms) + " ms + " + std::to_string(ATTEMPTS) + " x reply timeout");
    const Timing t = TimeSilentRequest(line.host, line.sim, read, options.silent_runs);
    const std::string trouble = Problems(t, options.silent_runs);
    const double cpu = Sum(t.cpu), wall = Sum(t.driver), step = CpuClockStepMs();
    PrintFigure((std::string(read.label) + " fails").c_str(), Summarize(t.driver),
                read.pause_ms + ATTEMPTS * line.timeout_ms,
                "CPU " + Ms(Summarize(t.cpu).median) + " ms a request" + trouble);
    std::printf("  CPU %s ms in %s ms of failed reads: CPU/wall %s (the CPU clock steps %s ms: at most %s)\n",
                Ms(cpu, 0).c_str(), Ms(wall, 0).c_str(), Ms(cpu / wall, 4).c_str(), Ms(step, 0).c_str(),
                Ms((cpu + step) / wall, 4).c_str());
    problems += !trouble.empty();
    return t.requests;
}

int Run(const Options& options) {
    if (test::DriverEntry() == nullptr) {
        return 1;
    }
    HeapWatch heap(GetModuleHandleA("zorfr.dll"));
    PanelLine instant(INSTANT);
    PanelLine paced(PACED);
    if (!instant.ready() || !paced.ready()) {
        std::fprintf(stderr,
                     "zorfr_bench: a line is not ready (simulator control, driver open, bare open)\n");
        return 1;
    }
    PrintTitle(options.runs, options.silent_runs);
    const long heap_before = heap.calls();
    int problems = 0;
    int requests = InstantSection(instant, options, problems);
    requests += PacedSection(paced, options, problems);
    requests += SilentSection(instant, options, problems);
    std::printf(
        "\nHeap: %ld calls by zorfr.dll during %d gate requests (each a parse and an access); "
        "watched imports: %s\n",
        heap.calls() - heap_before, requests, heap.watched().empty() ? "none" : heap.watched().c_str());
    return problems == 0 && heap.calls() == heap_before ? 0 : 1;
}

}  // namespace
}  // namespace zorfr::bench

int main(int argc, char** argv) {
    zorfr::bench::Options options;
    if (!zorfr::bench::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: zorfr_bench [--runs N] [--silent-runs N]\n");
        return 2;
    }
    return zorfr::bench::Run(options);
}
