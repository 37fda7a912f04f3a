// zorfr-sim's values: any text read as a values file ("5 t_suction -12"), and each of its lines read as a
// --set ("5:t_suction=-12"). What is accepted is set on the panels it names, which are then read at times
// up to a month apart: a moving value stays inside its field, and every reply is whole and says what the
// panel holds. An error is one line; a values file's error names its line.
#include <set>
#include <string>
#include <vector>

#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tests/support/fuzz/sim_check.h"
#include "tools/sim/options.h"

namespace {

using zorfr::fuzz::Check;
using zorfr::fuzz::OneLine;
using zorfr::sim::Assignment;

std::vector<Assignment> FromFile(std::string_view text) {
    const zorfr::sim::Result<std::vector<Assignment>> file = zorfr::sim::ParseValuesText(text);
    if (!file) {
        Check(OneLine(file.error()) && file.error().starts_with("line "));
        return {};
    }
    for (const Assignment& a : *file) {
        Check(a.line >= 1);
    }
    return *file;
}

std::vector<Assignment> FromSetOptions(std::string_view text) {
    std::vector<Assignment> assignments;
    for (const std::string& line : zorfr::fuzz::Words(text)) {
        const zorfr::sim::Result<Assignment> set = zorfr::sim::ParseAssignment(line);
        if (set) {
            assignments.push_back(*set);
        } else {
            Check(OneLine(set.error()));
        }
    }
    return assignments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = zorfr::fuzz::Text(data, size);
    std::vector<Assignment> assignments = FromFile(text);
    const std::vector<Assignment> sets = FromSetOptions(text);
    assignments.insert(assignments.end(), sets.begin(), sets.end());
    std::set<int> panels;
    for (const Assignment& a : assignments) {
        Check(a.panel >= zorfr::FIRST_PANEL && a.panel <= zorfr::LAST_PANEL);
        panels.insert(a.panel);
    }
    if (panels.empty()) {
        return 0;
    }
    zorfr::fuzz::FakeClock clock;
    zorfr::sim::Simulator simulator({panels.begin(), panels.end()}, 7, clock.Function());
    for (const Assignment& a : assignments) {
        if (const zorfr::sim::Refusal refusal = simulator.Set(a.panel, a.field, a.value)) {
            Check(OneLine(*refusal));
        }
    }
    using std::chrono::milliseconds;
    for (const long long ms : {0LL, 1LL, 999LL, 15'000LL, 3'600'000LL, 2'592'000'000LL}) {
        clock.Advance(milliseconds(ms));
        zorfr::fuzz::CheckEveryGate(simulator);
    }
    return 0;
}
