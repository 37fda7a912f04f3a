/*
 * Draws conclusions from finished reports without talking to the line. OutcomeOf sorts a reading
 * into one outcome, which StatusOf turns into an exit status, so the two cannot disagree. The rest
 * marks set point fields, decides whether a start or stop may have taken effect, and gathers what
 * a scan found wrong.
 */
#include "tools/cli/report/report.h"

#include <algorithm>

#include "tools/common/values.h"

namespace zorfr::cli {

Outcome OutcomeOf(const GateReading& reading) {
    // The two flags win over the driver's result: a gate passed over was not read, so a result it
    // carries must not count.
    if (reading.interrupted) {
        return Outcome::INTERRUPTED;
    }
    if (reading.passed_over) {
        return Outcome::SKIPPED;
    }
    switch (reading.value.result) {
        case RESULT_OK:
            // A suspect reason matters only for a reply the driver accepted; rejected and failed
            // readings keep their outcome.
            return reading.suspect ? Outcome::SUSPECT : Outcome::OK;
        case RESULT_REJECTED:
            return Outcome::REJECTED;
        default:
            return Outcome::FAILED;
    }
}

std::string OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::OK:
            return "ok";
        case Outcome::SUSPECT:
            return "suspect";
        case Outcome::REJECTED:
            return "rejected";
        case Outcome::INTERRUPTED:
            return "interrupted";
        case Outcome::SKIPPED:
            return "skipped";
        case Outcome::FAILED:
            break;
    }
    return "failed";
}

std::vector<SetpointField> SetpointFields(const SetpointReport& report) {
    std::vector<SetpointField> fields;
    // One field per value, in the block's order. An absent value is MISSING even when the whole
    // block is suspect.
    for (const std::optional<int16_t>& value : report.block.values) {
        const FieldMark mark = !value           ? FieldMark::MISSING
                               : report.suspect ? FieldMark::SUSPECT
                                                : FieldMark::OK;
        fields.push_back({value, mark});
    }
    return fields;
}

std::string FieldMarkName(FieldMark mark) {
    switch (mark) {
        case FieldMark::OK:
            return "ok";
        case FieldMark::SUSPECT:
            return "suspect";
        case FieldMark::MISSING:
            break;
    }
    return "missing";
}

bool MayHaveObeyed(const WriteReport& report) {
    if (!report.sent) {
        return false;
    }
    if (report.interrupted) {
        return true;
    }
    if (!report.how) {
        return report.result == RESULT_FAILED;  // the driver's word alone: no answer it could take
    }
    const judge::Judgement& how = *report.how;
    if (how.verdict == judge::Verdict::GOOD) {
        return false;
    }
    // Bytes received on an attempt other than the answered one may belong to another answer to the
    // same command. A refusal on attempt 2 settles the matter if attempt 1 received 0 bytes, but
    // not if it received 3.
    const bool others_silent = std::all_of(how.attempts.begin(), how.attempts.end(), [&](const auto& a) {
        return a.number == how.answered_on || a.received == 0;
    });
    return how.verdict != judge::Verdict::REJECTED || !others_silent || how.late_ms || how.line_busy;
}

std::vector<std::string> ScanCauses(const ScanReport& scan) {
    std::vector<std::string> causes;
    std::string late;
    for (const ScanEntry& entry : scan.panels) {
        for (const std::string& cause : entry.causes) {
            // Searching the list built so far keeps causes in the order first met, each once.
            if (std::find(causes.begin(), causes.end(), cause) == causes.end()) {
                causes.push_back(cause);
            }
        }
        if (entry.answers && entry.late_ms) {
            late += (late.empty() ? "" : " ") + PanelDigits(entry.panel);
        }
    }
    if (!late.empty()) {
        causes.push_back("late panels: " + late);
    }
    return causes;
}

int StatusOf(const GateReading& reading) {
    // Suspect needs its own case: its driver result is RESULT_OK, so the default branch would give
    // it the status of a good reading.
    switch (OutcomeOf(reading)) {
        case Outcome::SUSPECT:
            return EXIT_FAILED;
        case Outcome::INTERRUPTED:
            return EXIT_INTERRUPTED;
        case Outcome::SKIPPED:
            return EXIT_FAILED;
        default:
            return std::max<int>(EXIT_DONE, reading.value.result);
    }
}

}  // namespace zorfr::cli
