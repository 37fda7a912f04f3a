// The far end of a pty line from tests/harness/with_line.sh, opened as a COM port: there the test plays the
// panel. It sees what the driver put on the line, and answers only when told to.
#pragma once

#include <string>

#include "tests/support/com_port.h"

namespace zorfr::test {

class LinePeer {
  public:
    explicit LinePeer(int line);

    bool IsOpen() const { return port_.IsOpen(); }
    void Write(const std::string& bytes);
    // Up to `count` bytes, or fewer once nothing more came for about two seconds.
    std::string Read(size_t count);
    // Everything that arrived, up to the point where nothing more came for a short while.
    std::string Collect();
    // Waits for a command of `length` bytes, answers `reply`, and gives the command.
    std::string Answer(size_t length, const std::string& reply);

  private:
    ComPort port_;
};

}  // namespace zorfr::test
