// The console a tool runs in, on Windows.
#pragma once

#include <windows.h>

#include "tools/common/console/terminal.h"

namespace zorfr::tools {

class WindowsTerminal : public Terminal {
  public:
    WindowsTerminal();
    ~WindowsTerminal() override;

    bool InputIsConsole() const override;
    bool OutputIsConsole() const override;
    bool ErrorIsConsole() const override;
    int Width() const override;
    int OutputWidth() const override;
    int OutputHeight() const override;
    void Out(std::string_view text) override;
    void Err(std::string_view text) override;
    void OutCodePage437(std::string_view text) override;
    void Progress(std::string_view line) override;
    void Redraw(std::string_view block) override;
    std::optional<std::string> Ask(std::string_view prompt) override;
    bool Wait(int32_t milliseconds) override;
    bool Interrupted() const override;
    const std::atomic<bool>* StopFlag() const override;
    WallTime Now() const override;
    int64_t Monotonic() const override;

  private:
    void ClearProgress();

    HANDLE in_;
    HANDLE out_;
    HANDLE err_;
    LARGE_INTEGER counts_per_second_{};
    // Rows of the last Redraw, which is how far the next one moves back up; 0 means nothing to
    // overwrite.
    int drawn_lines_ = 0;
    // Counted in bytes, and blanked with that many spaces.
    std::size_t progress_width_ = 0;
};

}  // namespace zorfr::tools
