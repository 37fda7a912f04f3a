/*
 * Reduces what a command found to outcomes, names for them and an exit status. OutcomeOf ranks the
 * facts of a reading, and StatusOf builds on its answer, so the two cannot disagree about an
 * interrupted or suspect reading. The set point and write reports are judged separately, from
 * their values and their attempts.
 */
#include "tools/cli/report.h"

namespace zorfr::cli {

std::string ResultName(int32_t result) {
    switch (result) {
        case RESULT_OK:
            return "ok";
        case RESULT_REJECTED:
            return "rejected";
        default:
            return "failed";
    }
}

// Interruption is tested first, so it wins whatever result the value holds. Suspicion matters just
// for a result of RESULT_OK; a rejected reading stays rejected.
Outcome OutcomeOf(const GateReading& reading) {
    if (reading.interrupted) {
        return Outcome::INTERRUPTED;
    }
    switch (reading.value.result) {
        case RESULT_OK:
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
        case Outcome::FAILED:
            break;
    }
    return "failed";
}

std::vector<SetpointField> SetpointFields(const SetpointReport& report) {
    std::vector<SetpointField> fields;
    for (const std::optional<int16_t>& value : report.block.values) {
        // The suspicion covers the whole block, so it marks all values present, while an absent
        // one stays missing.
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
    if (report.result == RESULT_OK || !report.how || report.interrupted) {
        return false;
    }
    const judge::Judgement& how = *report.how;
    // Looks for an attempt that received something yet is not the one answered on. With attempt 2
    // answered, attempt 1 having received 3 gives true, and having received 0 gives false.
    for (const judge::AttemptReport& attempt : how.attempts) {
        if (attempt.number != how.answered_on && attempt.received > 0) {
            return true;
        }
    }
    return false;
}

int StatusOf(const GateReading& reading) {
    switch (OutcomeOf(reading)) {
        // A suspect reading carries RESULT_OK, so the default branch would let it end as success.
        case Outcome::SUSPECT:
            return EXIT_FAILED;
        case Outcome::INTERRUPTED:
            return EXIT_INTERRUPTED;
        default:
            return Worst(EXIT_DONE, reading.value.result);
    }
}

}  // namespace zorfr::cli
