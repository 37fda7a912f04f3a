// The driver's log messages as the console log hands them over: kept for JSON and the live table, and shown
// on standard error as the command and -q/-v say. Its success messages ("loaded successfully") are shown
// only with -v, its failures always (unless -q).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorfr::tools {

enum class Shown { NONE, FAILURES, ALL };

// True for the messages the driver logs when all went well.
bool IsSuccessMessage(std::string_view text);

class DriverLog {
  public:
    // True when the console log should print it (prefixed) as well.
    bool Receive(int32_t level, const char* text);

    void set_shown(Shown shown) { shown_ = shown; }
    Shown shown() const { return shown_; }
    // The messages since the last Take.
    std::vector<std::string> Take();
    // The latest message worth a line of the live table: a failure, or any with -v.
    const std::string& last() const { return last_; }

  private:
    Shown shown_ = Shown::FAILURES;
    std::vector<std::string> messages_;
    std::string last_;
};

}  // namespace zorfr::tools
