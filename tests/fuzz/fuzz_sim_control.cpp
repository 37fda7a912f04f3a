// zorfr-sim's control line: any text, one command a line, run against a simulator of four panels whose
// gates are all read after each command. Every answer is one line, OK or ERR and a reason; what the
// commands set shows in whole replies that say what the panel holds.
#include <string>
#include <vector>

#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tests/support/fuzz/sim_check.h"
#include "tools/sim/control.h"

namespace {

using zorfr::fuzz::Check;

// Lines as the control port cuts them: at line ends, a CR before one dropped.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

bool IsAnswer(const std::string& answer) {
    return zorfr::fuzz::OneLine(answer) &&
           (answer == "OK" || answer.starts_with("OK ") || (answer.starts_with("ERR ") && answer.size() > 4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zorfr::fuzz::FakeClock clock;
    zorfr::sim::Simulator simulator({1, 7, 42, 99}, 11, clock.Function());
    const std::vector<std::string_view> lines = Lines(zorfr::fuzz::Text(data, size));
    // Enough commands to build up a state; more only repeat the reads.
    for (size_t i = 0; i < lines.size() && i < 24; ++i) {
        if (const std::optional<std::string> answer = zorfr::sim::RunControlCommand(simulator, lines[i])) {
            Check(IsAnswer(*answer));
        }
        clock.Advance(std::chrono::milliseconds(1'500));
        zorfr::fuzz::CheckEveryGate(simulator);
    }
    return 0;
}
