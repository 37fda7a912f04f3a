/*
 * Watches the driver's port through a handle of its own, by polling until a condition holds or the
 * time is up. WaitFor and WaitQuiet only count waiting bytes, so the driver still finds them;
 * SettleThrough writes a command and consumes what arrives.
 */
#include "tests/support/line_probe.h"

#include <chrono>

#include "tests/support/wait_until.h"

namespace zorfr::test {

using Clock = std::chrono::steady_clock;

// The probe's timeouts stay as they are: it reads only what is already waiting, which never waits.
LineProbe::LineProbe(const std::string& device) : port_(device) {}

int LineProbe::WaitFor(int count, int ms) const {
    int seen = Waiting();
    WaitUntil(
        [&] {
            seen = Waiting();
            // A negative count ends the wait at once, since a port that cannot tell will not reach
            // the count.
            return seen == count || seen < 0;
        },
        std::chrono::milliseconds(ms));
    return seen;
}

int LineProbe::WaitQuiet(int quiet_ms, int ms) const {
    int seen = Waiting();
    Clock::time_point changed = Clock::now();
    WaitUntil(
        [&] {
            const int now = Waiting();
            if (now != seen) {
                seen = now;
                // Every change restarts the quiet period: with a quiet_ms of 50, bytes arriving
                // every 20 ms keep this waiting until ms runs out.
                changed = Clock::now();
            }
            return seen < 0 || Clock::now() - changed >= std::chrono::milliseconds(quiet_ms);
        },
        std::chrono::milliseconds(ms));
    return seen;
}

bool LineProbe::SettleThrough(const std::string& command, const std::string& reply, int ms) {
    if (!port_.Write(command)) {
        return false;
    }
    std::string taken;
    return WaitUntil(
        [&] {
            const int waiting = Waiting();
            // What was taken is kept across polls, so a reply split over two reads still matches.
            // A count of -1 must not reach the cast to size_t.
            taken += waiting > 0 ? port_.ReadSome(static_cast<size_t>(waiting)) : "";
            return taken.ends_with(reply);
        },
        std::chrono::milliseconds(ms));
}

}  // namespace zorfr::test
