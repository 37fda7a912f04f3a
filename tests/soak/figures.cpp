/*
 * Turns the soak's counts into the text report and decides whether a run passed. PrintFigures
 * writes the request counts and then calls one printer for each section, in the order of the
 * report; the printers only read the figures. The delay histograms go through Spread, which picks
 * a few points from them with Quantile. Mismatch is what changes the figures here: it counts a
 * mismatch and keeps its text for PrintMismatches, which also words its line on stalled requests
 * by Passed.
 */
#include "tests/soak/figures.h"

namespace zorfr::soak {
namespace {

// Indexed by Check, so the order must follow the enum. A check added there needs CHECKS raised and
// a name here, since an entry without one would be a null pointer passed to %s.
constexpr std::array<const char*, CHECKS> CHECK_NAMES = {"result", "value", "exchange", "log",
                                                         "line",   "state", "control"};
constexpr std::array<const char*, 3> ACCESS_NAMES = {"reads", "block reads", "writes"};

std::string Name(size_t kind) {
    return std::string(FAULT_TABLE[kind].name);
}

int Total(const Histogram& h) {
    int total = 0;
    for (const auto& [ms, count] : h) {
        total += count;
    }
    return total;
}

// The least value with at least `fraction` of the counts at or below it.
int Quantile(const Histogram& h, double fraction) {
    // With the counts {10: 1, 20: 2, 30: 1} and a fraction of 0.5, 2 of 4 are wanted; 10 brings
    // the sum to 1 and 20 brings it to 3, so the answer is 20. This works because the map runs
    // through its keys in rising order.
    const double wanted = fraction * Total(h);
    int seen = 0;
    for (const auto& [ms, count] : h) {
        seen += count;
        if (seen >= wanted) {
            return ms;
        }
    }
    // Only an empty histogram gets here, as long as the fraction is at most 1.
    return 0;
}

// Least, 0.1 %, 1 %, median (and the count); from the top instead for a spread of delays.
std::string Spread(const Histogram& h, bool from_top = false) {
    const auto at = [&](double fraction) {
        // From the top, 0.01 asks for the 0.99 quantile, so no more than 1 % of the counts lie
        // above the value.
        return std::to_string(Quantile(h, from_top ? 1 - fraction : fraction));
    };
    // Both ends are dereferenced, so the histogram must not be empty; the callers in PrintMargins
    // test for that first.
    const int extreme = from_top ? h.rbegin()->first : h.begin()->first;
    return std::to_string(extreme) + "/" + at(0.001) + "/" + at(0.01) + "/" + at(0.5) + " (" +
           std::to_string(Total(h)) + ")";
}

void PrintFaults(std::FILE* out, const Figures& f) {
    std::fprintf(out, "faults     ");
    // Kind 0 is the attempt without a fault; it is left for the end of the line, as "clean".
    for (size_t kind = 1; kind < f.kinds.size(); ++kind) {
        std::fprintf(out, " %s %d,", Name(kind).c_str(), f.kinds[kind].attempts);
    }
    std::fprintf(out, " clean %d (attempts)\n", f.kinds[0].attempts);
    std::fprintf(out, "            unplayed panel %d, start/stop refused by mode %d (requests)\n", f.unplayed,
                 f.refused_by_mode);
}

void PrintResults(std::FILE* out, const Figures& f) {
    std::array<int, 3> total{};
    for (const auto& of_access : f.results) {
        for (size_t r = 0; r < total.size(); ++r) {
            total[r] += of_access[r];
        }
    }
    std::fprintf(out, "results     OK %d, REJECTED %d, FAILED %d; OK/REJECTED/FAILED", total[0], total[1],
                 total[2]);
    for (size_t a = 0; a < ACCESS_NAMES.size(); ++a) {
        const std::array<int, 3>& r = f.results[a];
        std::fprintf(out, "%s %s %d/%d/%d", a == 0 ? "" : ",", ACCESS_NAMES[a], r[0], r[1], r[2]);
    }
    std::fprintf(out, "\n");
    std::fprintf(
        out,
        "purged      late replies %d, replies behind junk or an echo %d, misread replies and noise %d "
        "(waiting before the next request); reads of junk that kept the old value %d\n",
        f.late_bytes_waiting, f.garbage_tails_waiting, f.unforeseen_tails_waiting, f.junk_no_value);
}

// Only the kinds that let something through get a row.
void PrintByDesign(std::FILE* out, const Figures& f) {
    std::fprintf(out, "by design   what the protocol lets through (requests), by the fault kind that did:\n");
    std::fprintf(out, "            %-20s %14s %17s %15s %12s\n", "fault", "value differs", "obeyed, REJECTED",
                 "obeyed, FAILED", "stale taken");
    int rows = 0;
    for (size_t kind = 0; kind < f.kinds.size(); ++kind) {
        const KindFigures& k = f.kinds[kind];
        // The sum leaves out `attempts`, so a kind can have been played often and still be
        // skipped.
        if (k.value_differs + k.obeyed_rejected + k.obeyed_failed + k.stale_taken == 0) {
            continue;
        }
        ++rows;
        std::fprintf(out, "            %-20s %14d %17d %15d %12d\n", Name(kind).c_str(), k.value_differs,
                     k.obeyed_rejected, k.obeyed_failed, k.stale_taken);
    }
    if (rows == 0) {
        std::fprintf(out, "            none\n");
    }
}

void PrintMargins(std::FILE* out, const Figures& f) {
    std::fprintf(out,
                 "margins     reply timeout less the reply's time, requests of one attempt "
                 "(least/0.1 %%/1 %%/median ms (requests)):\n           ");
    for (size_t kind = 0; kind < f.kinds.size(); ++kind) {
        if (!f.kinds[kind].headroom.empty()) {
            std::fprintf(out, " %s %s", Name(kind).c_str(), Spread(f.kinds[kind].headroom).c_str());
        }
    }
    std::fprintf(out, "\n");
    if (!f.late_margin.empty()) {
        std::fprintf(out,
                     "            late reply after the give-up, due this long after the request returned "
                     "at the soonest: %s\n",
                     Spread(f.late_margin).c_str());
    }
    if (!f.stale_margin.empty()) {
        std::fprintf(
            out,
            "            reply taken by the next attempt (the first), this long before its timeout: %s; "
            "let in on time or purged instead %d\n",
            Spread(f.stale_margin).c_str(), f.stale_missed);
    }
    if (!f.round_trip.empty()) {
        std::fprintf(out, "            round trip of a control command (most/99.9 %%/99 %%/median ms): %s\n",
                     Spread(f.round_trip, true).c_str());
    }
}

void PrintMismatches(std::FILE* out, const Figures& f) {
    std::fprintf(out, "mismatches  %d (", f.TotalMismatches());
    for (size_t c = 0; c < CHECK_NAMES.size(); ++c) {
        std::fprintf(out, "%s%s %d", c == 0 ? "" : ", ", CHECK_NAMES[c], f.mismatches[c]);
    }
    std::fprintf(out, ")\n");
    // Mismatch stops keeping texts at DETAILS_KEPT, so the count above can exceed the lines
    // printed here.
    for (const std::string& detail : f.details) {
        std::fprintf(out, "  MISMATCH %s\n", detail.c_str());
    }
    // The second wording needs a run without mismatches whose stalled share alone made Passed
    // false; once there are mismatches the run has failed anyway and the first wording is used.
    std::fprintf(
        out,
        "stalled     %d requests (the call a quarter of a reply timeout off its plan: a stall of the "
        "machine let a reply come late, and bytes may have passed into a later attempt; %s)\n",
        f.stalled,
        f.Passed() || f.TotalMismatches() > 0 ? "the run passes with at most one in 200"
                                              : "more than one in 200: take them as mismatches");
    for (const std::string& detail : f.stalled_details) {
        std::fprintf(out, "  STALLED %s\n", detail.c_str());
    }
}

void PrintTime(std::FILE* out, const Figures& f, double seconds, int lines) {
    // With no requests, 1 keeps the divisions below defined.
    const double requests = f.requests > 0 ? f.requests : 1;
    // Microseconds summed over the requests become milliseconds for one: 3,000,000 us over 1,500
    // requests give 2.0 ms.
    const auto each = [&](long long us) { return static_cast<double>(us) / 1000.0 / requests; };
    std::fprintf(out,
                 "time        %.1f s on %d lines (%.1f ms a request); a request on its pair of lines: driver "
                 "%.1f ms, control %.1f ms, waiting for late replies %.1f ms\n",
                 seconds, lines, seconds * 1000.0 / requests, each(f.driver_us), each(f.control_us),
                 each(f.waiting_us));
}

}  // namespace

void Figures::Mismatch(Check check, const std::string& detail) {
    ++mismatches[static_cast<size_t>(check)];
    // The count above goes up every time; just the texts are capped, so TotalMismatches and Passed
    // stay exact.
    if (details.size() < DETAILS_KEPT) {
        details.push_back(std::string(CHECK_NAMES[static_cast<size_t>(check)]) + ": " + detail);
    }
}

bool Figures::Passed() const {
    constexpr int MOST_STALLED_PER = 200;
    // Multiplying keeps the share exact in integers: with 1,000 requests, 5 stalled give 1,000 and
    // pass, 6 give 1,200 and fail. Below 200 requests a single stall already fails the run.
    return TotalMismatches() == 0 && stalled * MOST_STALLED_PER <= requests;
}

int Figures::TotalMismatches() const {
    int total = 0;
    for (const int count : mismatches) {
        total += count;
    }
    return total;
}

void PrintFigures(std::FILE* out, const Figures& f, double seconds, int lines) {
    std::fprintf(out, "requests    %d (first lines of the pairs %d, second %d)\n", f.requests,
                 f.by_connection[0], f.by_connection[1]);
    PrintFaults(out, f);
    PrintResults(out, f);
    PrintByDesign(out, f);
    PrintMargins(out, f);
    PrintMismatches(out, f);
    PrintTime(out, f, seconds, lines);
}

}  // namespace zorfr::soak
