// Where the driver's thread gets its readings and sends its writes: the driver through its session and the
// judge of each reading (driver_source_win32.cpp), or a fake in the tests.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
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
};

enum class WriteResult { ACKNOWLEDGED, REFUSED, FAILED };

struct WriteOutcome {
    WriteResult result = WriteResult::FAILED;
    std::string reason;  // not ACKNOWLEDGED: why; may say the panel could have obeyed
    bool line_lost = false;
};

class GateSource {
  public:
    virtual ~GateSource() = default;
    // Opens the line; empty when it is open, else why not.
    virtual std::string Open() = 0;
    virtual void Close() = 0;
    // While *yield_to is true (a write waits) the reading may be cut short: it ends at once and sends no
    // more commands, and comes back `cut`. None: read whole.
    virtual Reading Read(int panel, std::size_t gate, const std::atomic<bool>* yield_to) = 0;
    virtual WriteOutcome Write(int panel, bool start) = 0;
};

}  // namespace zorfr::gateway
