/*
 * Settles one outcome per reading and folds it into a gate's running tally and the trend of whole
 * rounds. Both use RoundOutcome, so an OK reading without a value is suspect in each. Append takes
 * the gates' last readings, which Count sets, so counting comes first.
 */
#include "tools/cli/report/tally.h"

#include <algorithm>

#include "tools/cli/report/gate_kinds.h"

namespace zorfr::cli {

Outcome RoundOutcome(const GateReading& reading) {
    const Outcome outcome = OutcomeOf(reading);
    return outcome == Outcome::OK && !reading.value.value ? Outcome::SUSPECT : outcome;
}

int RoundStatus(const GateReading& reading) {
    return RoundOutcome(reading) == Outcome::SUSPECT ? EXIT_FAILED : StatusOf(reading);
}

std::string SuspectReason(const GateReading& reading) {
    return reading.suspect.value_or("reply not understood");
}

void Count(PollGate& gate, const GateReading& reading, int64_t elapsed_ms) {
    gate.last = reading;
    const Outcome outcome = RoundOutcome(reading);
    const bool good = outcome == Outcome::OK;
    // A gate passed over was not read: neither a good read nor a failed one.
    if (outcome != Outcome::SKIPPED) {
        ++(good ? gate.ok : gate.failed);
    }
    if (good) {
        // RoundOutcome gives OK only with a value present, so the dereference holds.
        gate.last_good = GoodValue{*reading.value.value, elapsed_ms};
    }
    // The retries the driver made and the time of the last reply, as the trace showed them.
    if (reading.how) {
        // The first attempt is no retry: three attempts add 2, an empty list adds 0 instead of -1.
        gate.retries += std::max(0, static_cast<int>(reading.how->attempts.size()) - 1);
        gate.reply_ms = reading.how->reply_ms ? reading.how->reply_ms : gate.reply_ms;
    }
    // Failed and skipped rounds push an empty entry, keeping one place per round.
    gate.recent.push_back(good ? reading.value.value : std::nullopt);
    if (gate.recent.size() > RECENT_ROUNDS) {
        gate.recent.erase(gate.recent.begin());
    }
}

bool HasTrend(const Gate& gate) {
    const ValueKind kind =
        KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index)).kind;
    return kind == ValueKind::NUMBER || kind == ValueKind::WORDS;
}

void Append(PollTrend& trend, const PollRound& round) {
    // Empty elapsed_ms marks the first round, so this test must precede the push below.
    if (trend.elapsed_ms.empty()) {
        trend.first = round.time;
        trend.period_ms = round.timing.period_ms;
        trend.gates.clear();
        for (const PollGate& gate : round.gates) {
            trend.gates.push_back(gate.last.gate);
        }
        trend.points.assign(round.gates.size(), {});
    }
    trend.elapsed_ms.push_back(round.timing.elapsed_ms);
    trend.skipped.push_back(round.timing.skipped);
    // Gates beyond the first round's count have no list in points and are left out.
    for (std::size_t g = 0; g < round.gates.size() && g < trend.points.size(); ++g) {
        const GateReading& reading = round.gates[g].last;
        trend.points[g].push_back({RoundOutcome(reading), reading.value.value});
    }
}

}  // namespace zorfr::cli
