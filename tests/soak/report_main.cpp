// The report over all parts of a soak run: adds up the figures each part saved and prints them as one,
// with the closing line that tells a finished, clean run from a failed or cut-short one.
//
//   zorfr-soak-report --seconds S FIGURES_FILE...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/soak/figures.h"
#include "tests/soak/figures_file.h"

namespace zorfr::soak {
namespace {

// Must agree with LINES in soak_main.cpp, the count each part prints its own figures with.
constexpr int LINES_PER_PART = 2;

// The other two members mean something only when read is true.
struct Part {
    PartHeading heading;
    Figures figures;
    bool read = false;
};

// Both lists run in the same order: files[i] names the part whose figures could not be loaded.
void PrintParts(const std::vector<Part>& parts, const std::vector<std::string>& files) {
    std::printf("parts      ");
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        if (!p.read) {
            std::printf(" %s: no figures (the part did not finish);", files[i].c_str());
            continue;
        }
        std::printf(" %d: seed %u, %d requests, %d mismatches, %d stalled, %.0f s;", p.heading.part,
                    p.heading.seed, p.figures.requests, p.figures.TotalMismatches(), p.figures.stalled,
                    p.heading.seconds);
    }
    std::printf("\n");
}

int Report(double seconds, const std::vector<std::string>& files) {
    std::vector<Part> parts(files.size());
    Figures total;
    bool complete = !files.empty();
    for (size_t i = 0; i < files.size(); ++i) {
        // Each file is loaded twice, into the part's own figures and then into the shared total,
        // which relies on LoadFigures adding to what it is given. A file that fails the first load
        // never reaches the total.
        parts[i].read = LoadFigures(files[i], parts[i].heading, parts[i].figures) &&
                        LoadFigures(files[i], parts[i].heading, total);
        complete = complete && parts[i].read;
    }
    // The run seed and timeout come from the first file alone, so all files should belong to one
    // run.
    const PartHeading& first = parts.empty() ? PartHeading{} : parts[0].heading;
    std::printf(
        "== zorfr soak report\nseed        %u (repeat with SOAK_SEED=%u and the same SOAK_REQUESTS and "
        "SOAK_PARTS), %zu parts, reply timeout %d ms\n",
        first.run_seed, first.run_seed, parts.size(), first.reply_ms);
    PrintParts(parts, files);
    // Three files count as six lines here, whether or not each could be read.
    PrintFigures(stdout, total, seconds, static_cast<int>(parts.size()) * LINES_PER_PART);
    // One unreadable file fails the whole run, even when the other parts show no mismatch.
    const bool passed = complete && total.Passed();
    std::printf("zorfr soak: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}

}  // namespace
}  // namespace zorfr::soak

int main(int argc, char** argv) {
    // Four arguments are the program, the option, its value and at least one file. Status 2 keeps
    // wrong usage apart from a failed run, which gives 1.
    if (argc < 4 || std::string(argv[1]) != "--seconds") {
        std::fprintf(stderr, "usage: zorfr-soak-report --seconds S FIGURES_FILE...\n");
        return 2;
    }
    return zorfr::soak::Report(std::atof(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
}
