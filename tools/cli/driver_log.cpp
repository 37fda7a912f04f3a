/*
 * Queues each driver message until Take empties the list; last_ survives that, and a null text
 * counts as empty.
 */
#include "tools/cli/driver_log.h"

#include <utility>

namespace zorfr::cli {

bool DriverLog::Receive(int32_t, const char* text) {
    last_ = text != nullptr ? text : "";
    messages_.push_back(last_);
    return echo_;
}

std::vector<std::string> DriverLog::Take() {
    return std::exchange(messages_, {});
}

}  // namespace zorfr::cli
