// The simulator's control line, seen from a test under Wine: one text command out, one answer line back.
#pragma once

#include <string>

#include "tests/support/com_port.h"

namespace zorfr::test {

class SimControl {
  public:
    // Opens the COM port named by the environment variable and waits until the simulator answers a ping.
    explicit SimControl(const char* port_variable);

    bool ready() const { return ready_; }
    // Sends one command; gives the answer line without its line end ("" when none came).
    std::string Send(const std::string& command);
    // The value of key=value in the answer to `state P` or `stats`.
    std::string Field(const std::string& command, const std::string& key);

  private:
    ComPort port_;
    bool ready_ = false;
};

// The value of key=value in an answer line such as "OK commands=3 replies=2"; "" when the key is not there.
std::string AnswerField(const std::string& answer, const std::string& key);

}  // namespace zorfr::test
