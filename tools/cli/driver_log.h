// The driver's log messages as the console log hands them over: kept for JSON and the live table, and shown
// on standard error unless the command says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorfr::cli {

class DriverLog {
  public:
    // True when the console log should print it (prefixed) as well.
    bool Receive(int32_t level, const char* text);

    void set_echo(bool echo) { echo_ = echo; }
    bool echo() const { return echo_; }
    // The messages since the last Take.
    std::vector<std::string> Take();
    const std::string& last() const { return last_; }

  private:
    bool echo_ = true;
    std::vector<std::string> messages_;
    std::string last_;
};

}  // namespace zorfr::cli
