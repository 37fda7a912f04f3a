#include "tools/cli/output/csv.h"

#include "tools/cli/output/times.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/cli/report/tally.h"

namespace zorfr::cli {

// A quantity's column names its unit: "05T2 (deg)".
std::string CsvHeader(const std::vector<PollGate>& gates) {
    std::string text = "time";
    for (const PollGate& gate : gates) {
        const Gate& g = gate.last.gate;
        const GateKind& kind = KindOf(static_cast<char>(g.address.type), static_cast<int>(g.address.index));
        const bool unit = kind.kind == ValueKind::NUMBER && !kind.unit.empty();
        text += "," + g.text + (unit ? " (" + std::string(kind.unit) + ")" : "") + "," + g.text + " status";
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
