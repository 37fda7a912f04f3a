/*
 * Sorts the system's error number from a failed open into an OpenProblem: 2 and 3 mean no such
 * port, 5 and 32 a port in use, anything else OTHER.
 */
#include "tools/cli/doctor/port.h"

namespace zorfr::cli::doctor {

OpenProblem ProblemOfOpenError(uint32_t error) {
    constexpr uint32_t FILE_NOT_FOUND = 2, PATH_NOT_FOUND = 3, ACCESS_DENIED = 5, SHARING_VIOLATION = 32;
    switch (error) {
        case FILE_NOT_FOUND:
        case PATH_NOT_FOUND:
            return OpenProblem::NO_SUCH_PORT;
        case ACCESS_DENIED:
        case SHARING_VIOLATION:
            return OpenProblem::IN_USE;
    }
    return OpenProblem::OTHER;
}

}  // namespace zorfr::cli::doctor
