// Looks at the driver's line from beside the driver: a second handle on the same COM port (Wine allows it)
// reports how many bytes wait in the line's input, so a test knows what the driver's next purge will find,
// and can wait for bytes a panel sends late instead of for a time.
#pragma once

#include <string>

#include "tests/support/com_port.h"

namespace zorfr::test {

class LineProbe {
  public:
    explicit LineProbe(const std::string& device);

    bool ready() const { return port_.IsOpen(); }
    // Bytes waiting now; -1 when the port cannot tell.
    int Waiting() const { return port_.Waiting(); }
    // Waits up to `ms` for exactly `count` waiting bytes; gives the count last seen.
    int WaitFor(int count, int ms) const;
    // Waits up to `ms` until the count has not changed for `quiet_ms`; gives the count last seen.
    int WaitQuiet(int quiet_ms, int ms) const;
    // Sends `command` on the line and takes everything off it up to and with `reply`, within `ms`: a panel
    // answers in order, so whatever came before its reply (the rest of a garbled one, noise) is gone with
    // it, however many bytes that was. False when `reply` did not come.
    bool SettleThrough(const std::string& command, const std::string& reply, int ms);

  private:
    ComPort port_;
};

}  // namespace zorfr::test
