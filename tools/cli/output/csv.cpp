#include "tools/cli/output/csv.h"

#include "tools/cli/output/times.h"
#include "tools/cli/report/tally.h"

namespace zorfr::cli {

std::string CsvHeader(const std::vector<PollGate>& gates) {
    std::string text = "time";
    for (const PollGate& gate : gates) {
        text += "," + gate.last.gate.text + "," + gate.last.gate.text + " status";
    }
    return text + "\r\n";
}

// A suspect value is written with its status, so the log keeps what the driver took.
std::string CsvRow(const PollRound& round) {
    std::string text = IsoTime(round.time);
    for (const PollGate& gate : round.gates) {
        const std::optional<int16_t>& value = gate.last.value.value;
        const Outcome outcome = RoundOutcome(gate.last);
        const bool shown = value && (outcome == Outcome::OK || outcome == Outcome::SUSPECT);
        text += "," + (shown ? std::to_string(*value) : std::string()) + "," + OutcomeName(outcome);
    }
    return text + "\r\n";
}

}  // namespace zorfr::cli
