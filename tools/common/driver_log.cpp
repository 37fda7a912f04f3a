/*
 * Sorts the driver's messages into successes and failures by how their text ends. Receive stores
 * each message for Take whatever is shown, and its result tells the console log whether to print
 * it too.
 */
#include "tools/common/driver_log.h"

#include <array>
#include <utility>

namespace zorfr::tools {
namespace {

// What the driver's messages for a done request end with.
constexpr std::array<std::string_view, 2> SUCCESS_ENDINGS = {"loaded successfully", "Warm Start"};

}  // namespace

bool IsSuccessMessage(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    for (const std::string_view ending : SUCCESS_ENDINGS) {
        if (text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending) {
            return true;
        }
    }
    return false;
}

bool DriverLog::Receive(int32_t, const char* text) {
    const std::string message = text != nullptr ? text : "";
    messages_.push_back(message);
    const bool failure = !IsSuccessMessage(message);
    // A success under FAILURES leaves last_ alone, so the previous failure stays; under NONE a
    // failure still replaces it.
    if (failure || shown_ == Shown::ALL) {
        last_ = message;
    }
    return shown_ == Shown::ALL || (shown_ == Shown::FAILURES && failure);
}

std::vector<std::string> DriverLog::Take() {
    return std::exchange(messages_, {});
}

}  // namespace zorfr::tools
