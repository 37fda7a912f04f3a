// zorfr-sim's command line: any words, read as the simulator reads its arguments (--set, --fault, --alarm,
// the line and the panels), and the simulator they ask for built and read at times an hour apart. An error
// is one line; a reply without an injected fault is whole and says what the panel holds.
// Input: the words, separated by NUL bytes or line ends. Value files have a target of their own: words
// that name one are left out, as a path from the input must not be read.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tests/support/fuzz/sim_check.h"
#include "tools/sim/options.h"
#include "tools/sim/setup.h"

using zorfr::fuzz::Check;
using zorfr::fuzz::OneLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> words = zorfr::fuzz::Words(zorfr::fuzz::Text(data, size));
    // CLI11 takes a value file from a word that holds the option anywhere, "-h-values F" too.
    if (std::any_of(words.begin(), words.end(),
                    [](const std::string& word) { return word.find("-values") != std::string::npos; })) {
        return 0;
    }
    const zorfr::sim::Result<zorfr::sim::Config> config = zorfr::sim::ParseOptions(zorfr::fuzz::Views(words));
    if (!config) {
        Check(OneLine(config.error()));
        return 0;
    }
    Check(config->value_files.empty());
    zorfr::fuzz::FakeClock clock;
    auto simulator = zorfr::sim::BuildSimulator(*config, clock.Function());
    if (!simulator) {
        Check(OneLine(simulator.error()));
        return 0;
    }
    using std::chrono::milliseconds;
    for (const milliseconds step : {milliseconds(0), milliseconds(1'250), milliseconds(3'600'000)}) {
        clock.Advance(step);
        zorfr::fuzz::CheckEveryGate(**simulator);
    }
    return 0;
}
