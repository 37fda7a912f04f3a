// Standard output and error, shared by the line and the control port: whole lines, flushed each.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace zorfr::sim {

class Console {
  public:
    explicit Console(bool trace) : trace_(trace) {}

    bool tracing() const { return trace_; }
    void Line(std::string_view text);
    // Timestamped; printed only with --trace.
    void Trace(std::string_view text);
    // "zorfr-sim: text" on standard error.
    void Error(std::string_view text);

  private:
    std::mutex mutex_;
    bool trace_;
};

// "14:03:07.125", local time. Not thread-safe (localtime).
std::string TimeOfDay(std::chrono::system_clock::time_point when);

}  // namespace zorfr::sim
