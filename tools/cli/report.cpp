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

}  // namespace zorfr::cli
