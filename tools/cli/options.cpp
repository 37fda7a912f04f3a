/*
 * Picks the name and the default times a command runs with, from the command or its reply timeout.
 */
#include "tools/cli/options.h"

#include <algorithm>

#include "tools/cli/cli_app.h"

namespace zorfr::cli {

std::string_view CommandName(Command command) {
    const CommandInfo* info = FindCommand(command);
    return info != nullptr ? info->name : "zorfr-cli";
}

int32_t DefaultTimeoutMs(Command command) {
    return command == Command::SCAN ? DEFAULT_SCAN_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
}

int32_t DefaultHorizonMs(int32_t timeout_ms) {
    // Widening to 64 bits first keeps a large timeout from overflowing when multiplied by four;
    // the result is then clamped.
    const int64_t past_tries = 4 * static_cast<int64_t>(timeout_ms) + HORIZON_PAST_TRIES_MS;
    return static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(past_tries, LEAST_HORIZON_MS), INT32_MAX));
}

}  // namespace zorfr::cli
