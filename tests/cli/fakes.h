// A driver and a console to run the commands against: the driver keeps panels in memory and records every
// call; the console records what was shown and answers prompts from a script.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "tools/cli/report/report.h"
#include "tools/common/console/terminal.h"

namespace zorfr::cli::test {

struct FakePanel {
    bool remote = true;
    bool understood = true;  // false: replies the driver cannot decode, so values stay as they were
    int16_t value = 90;
};

struct FakeDriver {
    std::map<int, FakePanel> panels;
    bool open_fails = false;
    std::vector<int32_t> calls;                    // function codes, in order
    std::optional<OpenParams> opened;              // the last FN_OPEN
    std::vector<std::pair<int, uint16_t>> writes;  // panel and value of each FN_WRITE
    bool open = false;
    std::function<void(const GateAccess&)> on_read;  // called by every FN_READ first

    bool Called(int32_t function) const;
};

// A reading of an address such as "05T2", decoded as the driver would.
GateReading Reading(const std::string& address, int32_t result, std::optional<int16_t> value,
                    std::optional<std::string> suspect = std::nullopt);

// The one driver FakeEntry serves; each test starts it afresh with Reset.
FakeDriver& Reset();
int32_t __stdcall FakeEntry(DriverRequest* request);

class FakeTerminal : public Terminal {
  public:
    bool input_console = false;
    bool output_console = false;
    bool error_console = false;
    std::vector<std::string> answers;  // to prompts, in order; none left: end of input
    int interrupt_at_wait = 0;         // Ctrl-C during this wait (1 = the first); 0: never
    int output_width = 120;
    int output_height = 30;
    int64_t clock_ms = 0;  // the monotonic clock: moved by waits, and by whatever the test adds

    std::string out;
    std::string err;
    std::vector<std::string> prompts;
    std::vector<std::string> progress;
    std::vector<std::string> redraws;
    std::vector<int32_t> waits;
    bool interrupted = false;

    bool InputIsConsole() const override { return input_console; }
    bool OutputIsConsole() const override { return output_console; }
    bool ErrorIsConsole() const override { return error_console; }
    int Width() const override { return 60; }
    int OutputWidth() const override { return output_width; }
    int OutputHeight() const override { return output_height; }
    void Out(std::string_view text) override { out += text; }
    void Err(std::string_view text) override { err += text; }
    void OutCodePage437(std::string_view text) override { out += text; }
    void Progress(std::string_view line) override { progress.emplace_back(line); }
    void Redraw(std::string_view block) override { redraws.emplace_back(block); }
    std::optional<std::string> Ask(std::string_view prompt) override;
    bool Wait(int32_t milliseconds) override;
    bool Interrupted() const override { return interrupted; }
    WallTime Now() const override { return {2024, 5, 1, 12, 0, 0, 0, 0}; }
    int64_t Monotonic() const override { return clock_ms; }
};

}  // namespace zorfr::cli::test
