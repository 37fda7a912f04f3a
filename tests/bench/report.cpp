/*
 * Prints the results as a text table on standard output. PrintSection and PrintFigure use the same
 * column widths, so a change to one format string needs the same change in the other.
 */
#include "tests/bench/report.h"

#include <cstdio>

namespace zorfr::bench {

void PrintTitle(int runs, int silent_runs) {
    std::printf("Cost of a request through zorfr.dll (Wine, pty lines, panel simulator)\n");
    std::printf("runs per figure: %d (silent panel: %d); times in ms; ratio = median / limit\n", runs,
                silent_runs);
}

void PrintSection(const std::string& heading) {
    std::printf("\n%s\n  %-20s %8s %8s %8s %8s %6s\n", heading.c_str(), "request", "median", "p10", "p90",
                "limit", "ratio");
}

void PrintFigure(const char* label, const Summary& measured, double limit, const std::string& note) {
    // A limit of zero or less gives the ratio 0 instead of a division by zero.
    const double ratio = limit > 0 ? measured.median / limit : 0.0;
    std::printf("  %-20s %8.2f %8.2f %8.2f %8.2f %6.3f  %s\n", label, measured.median, measured.p10,
                measured.p90, limit, ratio, note.c_str());
    // Flushed so that each figure shows as soon as it is measured, even through a pipe.
    std::fflush(stdout);
}

std::string Ms(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace zorfr::bench
