// Where the driver's thread gets its readings and sends its writes: the driver through its session and the
// judge of each reading (driver_source_win32.cpp), or a fake in the tests.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/gateway/core/panel_gates.h"
#include "tools/gateway/core/state.h"

namespace zorfr::gateway {

struct Reading {
    Status verdict = Status::FAILED;               // GOOD, SUSPECT or FAILED
    std::array<int16_t, SETPOINT_COUNT> values{};  // GOOD: the gate's values
    std::string reason;                            // not GOOD: why, in words
    bool no_answer = false;                        // the panel did not answer at all
    bool line_lost = false;                        // the port itself failed: it must be opened again
    bool cut = false;  // it gave way to a write before it was done: no reading at all
    // The reading before this call, judged good, is suspect after all: why. This call's trace showed a
    // second reply of that reading's shape behind the one it took (see Poller).
    std::optional<std::string> revises{};
};

enum class WriteResult { ACKNOWLEDGED, REFUSED, FAILED };

struct WriteOutcome {
    WriteResult result = WriteResult::FAILED;
    std::string reason;  // not ACKNOWLEDGED: why; may say the panel could have obeyed
    bool line_lost = false;
    std::optional<std::string> revises{};  // as a Reading's: of the reading before the write
};

// What follows a reading on the line. REQUEST: another request at once, whose trace confirms or revises
// it. PAUSE: none for a while (the round's last before the period's pause): the reading looks for a second
// reply of its own shape before it is given back, when one may still be on its way.
enum class Then { REQUEST, PAUSE };

class GateSource {
  public:
    virtual ~GateSource() = default;
    // Opens the line; empty when it is open, else why not.
    virtual std::string Open() = 0;
    virtual void Close() = 0;
    // While *yield_to is true (a write waits) the reading may be cut short: it ends at once and sends no
    // more commands, and comes back `cut`. None: read whole.
    virtual Reading Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to, Then then) = 0;
    virtual WriteOutcome Write(int panel, bool start) = 0;
};

}  // namespace zorfr::gateway
