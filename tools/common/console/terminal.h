// What a tool needs from the console around it; the Windows one is in terminal_win32.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/exit_status.h"

namespace zorfr::tools {

// The time of day on the PC's clock, with its offset from UTC.
struct WallTime {
    int year, month, day, hour, minute, second, millisecond;
    int utc_offset_minutes;
};

class Terminal {
  public:
    virtual ~Terminal() = default;

    virtual bool InputIsConsole() const = 0;
    virtual bool OutputIsConsole() const = 0;
    virtual bool ErrorIsConsole() const = 0;
    virtual int Width() const = 0;  // columns of the error console, for the progress bar
    // The output console's window, for the live table.
    virtual int OutputWidth() const = 0;
    virtual int OutputHeight() const = 0;

    virtual void Out(std::string_view text) = 0;
    virtual void Err(std::string_view text) = 0;
    // Code page 437 text: as it is on a console set to that code page, converted to UTF-8 elsewhere.
    virtual void OutCodePage437(std::string_view text) = 0;
    // A line of its own on the error console, overwritten by the next one and cleared by Out/Err.
    virtual void Progress(std::string_view line) = 0;
    // The live table, UTF-8: draws `block` over the previous one.
    virtual void Redraw(std::string_view block) = 0;

    // Shows the prompt and reads a line; none at the end of input or on Ctrl-C.
    virtual std::optional<std::string> Ask(std::string_view prompt) = 0;
    // Waits; false as soon as Ctrl-C is pressed.
    virtual bool Wait(int32_t milliseconds) = 0;
    virtual bool Interrupted() const = 0;
    // The flag behind Interrupted, for the parts that watch it on their own (the trace's reads, the doctor);
    // none when there is no such flag.
    virtual const std::atomic<bool>* StopFlag() const { return nullptr; }
    virtual WallTime Now() const = 0;
    // Milliseconds of a clock that never jumps, for schedules.
    virtual int64_t Monotonic() const = 0;
};

}  // namespace zorfr::tools
