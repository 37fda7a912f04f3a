// The simulator's control line, seen from a test under Wine: one text command out, one answer line back.
#pragma once

#include <string>

namespace zorfr::test {

class SimControl {
  public:
    // Opens the COM port named by the environment variable and waits until the simulator answers a ping.
    explicit SimControl(const char* port_variable);
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    bool ready() const { return ready_; }
    // Sends one command; gives the answer line without its line end ("" when none came).
    std::string Send(const std::string& command);
    // The value of key=value in the answer to `state P` or `stats`.
    std::string Field(const std::string& command, const std::string& key);

  private:
    void* handle_;
    bool ready_ = false;
};

}  // namespace zorfr::test
