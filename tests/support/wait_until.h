// Waiting for an event nothing announces (bytes waiting on a line, a line in a file, a value that has moved,
// a child that has ended): the condition is looked at every few milliseconds until it holds or the time is
// up, so a test waits as long as the event takes, on a loaded machine too, and never for a set time.
// Platform-free: the tests under Wine and the native ones share it.
#pragma once

#include <chrono>
#include <thread>

namespace zorfr::test {

// How often a condition is looked at: short against any event a test waits for.
constexpr std::chrono::milliseconds WAIT_STEP{5};

// Far longer than any event a test waits for takes, on a loaded machine too: a test that waits this long has
// found a fault.
constexpr std::chrono::seconds EVENT_DEADLINE{10};

// Whether `condition()` came true within `timeout`.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = EVENT_DEADLINE) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(WAIT_STEP);
    }
}

}  // namespace zorfr::test
