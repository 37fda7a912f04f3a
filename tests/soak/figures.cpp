#include "tests/soak/figures.h"

namespace zorfr::soak {
namespace {

constexpr size_t DETAILS_KEPT = 40;
constexpr std::array<const char*, CHECKS> CHECK_NAMES = {"result", "value", "exchange", "log",
                                                         "line",   "state", "control"};
constexpr std::array<const char*, 3> ACCESS_NAMES = {"reads", "block reads", "writes"};

void PrintFaults(std::FILE* out, const Figures& f) {
    std::fprintf(out, "faults     ");
    for (int kind = 1; kind < FAULT_KINDS; ++kind) {
        std::fprintf(out, " %s %d,", std::string(FaultName(static_cast<Fault>(kind))).c_str(),
                     f.faults[static_cast<size_t>(kind)]);
    }
    std::fprintf(out, " clean %d (attempts)\n", f.faults[0]);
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
}

void PrintLimits(std::FILE* out, const Figures& f) {
    std::fprintf(out,
                 "purged      late replies %d, replies behind junk %d (waiting before the next request)\n",
                 f.late_bytes_waiting, f.garbage_tails_waiting);
    std::fprintf(out, "junk read   value kept %d, annunciator junk stored as all bits %d\n", f.junk_no_value,
                 f.junk_as_value);
    std::fprintf(out,
                 "start/stop  obeyed but REJECTED (junk answer) %d, obeyed but FAILED (short answers) %d\n",
                 f.obeyed_rejected, f.obeyed_failed);
}

void PrintMismatches(std::FILE* out, const Figures& f) {
    std::fprintf(out, "mismatches  %d (", f.TotalMismatches());
    for (size_t c = 0; c < CHECK_NAMES.size(); ++c) {
        std::fprintf(out, "%s%s %d", c == 0 ? "" : ", ", CHECK_NAMES[c], f.mismatches[c]);
    }
    std::fprintf(out, ")\n");
    for (const std::string& detail : f.details) {
        std::fprintf(out, "  MISMATCH %s\n", detail.c_str());
    }
}

}  // namespace

void Figures::Mismatch(Check check, const std::string& detail) {
    ++mismatches[static_cast<size_t>(check)];
    if (details.size() < DETAILS_KEPT) {
        details.push_back(std::string(CHECK_NAMES[static_cast<size_t>(check)]) + ": " + detail);
    }
}

int Figures::TotalMismatches() const {
    int total = 0;
    for (const int count : mismatches) {
        total += count;
    }
    return total;
}

void Figures::Print(std::FILE* out, uint32_t seed, int reply_ms, double seconds) const {
    std::fprintf(out, "seed        %u (repeat with --seed %u), reply timeout %d ms\n", seed, seed, reply_ms);
    std::fprintf(out, "requests    %d (line A %d, line B %d)\n", requests, by_connection[0],
                 by_connection[1]);
    PrintFaults(out, *this);
    PrintResults(out, *this);
    PrintLimits(out, *this);
    PrintMismatches(out, *this);
    std::fprintf(out, "time        %.1f s (%.0f ms a request)\n", seconds,
                 requests > 0 ? seconds * 1000.0 / requests : 0.0);
}

}  // namespace zorfr::soak
