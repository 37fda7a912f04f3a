// What the platform allows without the driver: the driver's purge, write and read made directly with the
// Win32 calls, on a second handle of the port the driver has open.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/com_port.h"

namespace zorfr::bench {

class BareLine {
  public:
    BareLine(const std::string& device, uint32_t reply_timeout_ms);

    bool open() const { return port_.IsOpen(); }
    // Pauses (when pause_ms > 0), clears line errors, writes the command and reads until reply_chars have
    // arrived. False if the reply came short, or if input was already waiting: the driver would have spent
    // a drain on it, so the two would not be doing the same work.
    bool Exchange(const char* command, uint32_t reply_chars, uint32_t pause_ms);

  private:
    test::ComPort port_;
};

}  // namespace zorfr::bench
