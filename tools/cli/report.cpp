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
        case Outcome::FAILED:
            break;
    }
    return "failed";
}

int StatusOf(const GateReading& reading) {
    return OutcomeOf(reading) == Outcome::SUSPECT ? EXIT_FAILED : Worst(EXIT_DONE, reading.value.result);
}

}  // namespace zorfr::cli
