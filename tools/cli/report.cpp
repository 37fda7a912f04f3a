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

int StatusOf(const GateReading& reading) {
    switch (OutcomeOf(reading)) {
        case Outcome::SUSPECT:
            return EXIT_FAILED;
        case Outcome::INTERRUPTED:
            return EXIT_INTERRUPTED;
        default:
            return Worst(EXIT_DONE, reading.value.result);
    }
}

}  // namespace zorfr::cli
