// The Windows console: standard handles, code page 437 output, in-place redraw, Ctrl-C.
#include "tools/common/console/terminal_win32.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "tools/common/console/cp437.h"

namespace zorfr::tools {
namespace {

constexpr UINT CODE_PAGE_437 = 437;

// The console's handler runs on a thread of its own; this is all it may touch.
std::atomic<bool> interrupted{false};
HANDLE interrupt_event = nullptr;
std::atomic<std::size_t> shown_progress_width{0};  // of the progress line on standard error, if any
std::atomic<bool> error_console{false};

void WriteStandardError(std::string_view text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

// The first Ctrl-C asks the work to stop: the request under way ends within a read slice and no command
// goes out after it. A second one ends the tool at once.
BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (interrupted.exchange(true)) {
        ExitProcess(EXIT_INTERRUPTED);
    }
    // Over the progress line, if one is shown, and the ^C a console echoed at the start of the line.
    const std::size_t progress = shown_progress_width.exchange(0);
    WriteStandardError(progress > 0    ? "\r" + std::string(progress, ' ') + "\rstopping...\n"
                       : error_console ? "\rstopping...\n"
                                       : "stopping...\n");
    SetEvent(interrupt_event);
    return TRUE;
}

int WidthOf(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return 80;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int HeightOf(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return 25;
    }
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// A reader that went away (`zorfr-cli poll | head -3`) wants nothing more: the tool ends at once, quietly.
void Write(HANDLE handle, std::string_view text) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        const DWORD error = GetLastError();
        // Windows says no data (232) for a pipe closed at the far end; Wine says not connected (233).
        if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED) {
            ExitProcess(EXIT_OUTPUT_CLOSED);
        }
    }
}

// As UTF-16, so the console shows the text whatever its code page.
void WriteConsoleText(HANDLE console, std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), wide);
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int LineCount(std::string_view text) {
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// The bytes of the first `room` characters of a UTF-8 line.
std::size_t BytesOf(std::string_view line, std::size_t room) {
    std::size_t bytes = 0;
    for (std::size_t chars = 0; bytes < line.size(); ++bytes) {
        if ((static_cast<unsigned char>(line[bytes]) & 0xC0) != 0x80 && chars++ == room) {
            break;
        }
    }
    return bytes;
}

// The characters a line may have: one fewer than the width, as a console may move the cursor on to the
// next row after the last column.
std::size_t RoomOf(int width) {
    return static_cast<std::size_t>(width > 1 ? width - 1 : 1);
}

// A line that wraps would take two rows and throw off the way back up: each is cut to the console's width.
std::string FitLines(std::string_view block, int width) {
    std::string fitted;
    const std::size_t room = RoomOf(width);
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        fitted += std::string(line.substr(0, BytesOf(line, room))) + "\n";
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    }
    return fitted;
}

}  // namespace

WindowsTerminal::WindowsTerminal()
    : in_(GetStdHandle(STD_INPUT_HANDLE)),
      out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      err_(GetStdHandle(STD_ERROR_HANDLE)) {
    interrupt_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    error_console = IsConsole(err_);
    SetConsoleCtrlHandler(OnControl, TRUE);
    QueryPerformanceFrequency(&counts_per_second_);
}

WindowsTerminal::~WindowsTerminal() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    CloseHandle(interrupt_event);
}

bool WindowsTerminal::InputIsConsole() const {
    return IsConsole(in_);
}
bool WindowsTerminal::OutputIsConsole() const {
    return IsConsole(out_);
}
bool WindowsTerminal::ErrorIsConsole() const {
    return IsConsole(err_);
}

int WindowsTerminal::Width() const {
    return WidthOf(err_);
}
int WindowsTerminal::OutputWidth() const {
    return WidthOf(out_);
}
int WindowsTerminal::OutputHeight() const {
    return HeightOf(out_);
}

void WindowsTerminal::Out(std::string_view text) {
    ClearProgress();
    Write(out_, text);
}

void WindowsTerminal::Err(std::string_view text) {
    ClearProgress();
    Write(err_, text);
}

void WindowsTerminal::OutCodePage437(std::string_view text) {
    ClearProgress();
    if (!OutputIsConsole()) {
        Write(out_, Cp437ToUtf8(text));
        return;
    }
    const UINT previous = GetConsoleOutputCP();
    SetConsoleOutputCP(CODE_PAGE_437);
    Write(out_, text);
    SetConsoleOutputCP(previous);
}

// Cut to the console's width: a line that wraps leaves the cursor a row down, and each one after scrolls.
void WindowsTerminal::Progress(std::string_view line) {
    ClearProgress();
    if (!line.empty()) {
        const std::string fitted = ErrorIsConsole()
                                       ? std::string(line.substr(0, BytesOf(line, RoomOf(Width()))))
                                       : std::string(line);
        Write(err_, fitted + "\r");
        progress_width_ = fitted.size();
        shown_progress_width = progress_width_;
    }
}

void WindowsTerminal::ClearProgress() {
    if (progress_width_ > 0) {
        Write(err_, std::string(progress_width_, ' ') + "\r");
        progress_width_ = 0;
        shown_progress_width = 0;
    }
}

// By the console's own cursor, not escape sequences: every console since XP has it, and Wine's takes the
// characters of an escape sequence for cells of the line, so a line after one wraps before its end and the
// way back up falls short.
void WindowsTerminal::Redraw(std::string_view text) {
    const std::string block = FitLines(text, OutputWidth());
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (drawn_lines_ > 0 && GetConsoleScreenBufferInfo(out_, &info)) {
        const COORD top{0, static_cast<SHORT>(std::max(0, info.dwCursorPosition.Y - drawn_lines_))};
        SetConsoleCursorPosition(out_, top);
        DWORD cleared = 0;
        FillConsoleOutputCharacterA(out_, ' ', static_cast<DWORD>(info.dwSize.X * drawn_lines_), top,
                                    &cleared);
    }
    WriteConsoleText(out_, block);
    drawn_lines_ = LineCount(block);
}

std::optional<std::string> WindowsTerminal::Ask(std::string_view prompt) {
    Err(prompt);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (!interrupted && ReadFile(in_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        if (c != '\r') {
            line += c;
        }
    }
    if (interrupted || (got == 0 && line.empty())) {
        Err("\n");
        return std::nullopt;
    }
    return line;
}

bool WindowsTerminal::Wait(int32_t milliseconds) {
    WaitForSingleObject(interrupt_event, static_cast<DWORD>(milliseconds));
    return !interrupted;
}

bool WindowsTerminal::Interrupted() const {
    return interrupted;
}

const std::atomic<bool>* WindowsTerminal::StopFlag() const {
    return &interrupted;
}

WallTime WindowsTerminal::Now() const {
    SYSTEMTIME t;
    GetLocalTime(&t);
    TIME_ZONE_INFORMATION zone;
    const DWORD kind = GetTimeZoneInformation(&zone);
    const LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
    return {t.wYear,   t.wMonth,  t.wDay,          t.wHour,
            t.wMinute, t.wSecond, t.wMilliseconds, static_cast<int>(-bias)};
}

int64_t WindowsTerminal::Monotonic() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<int64_t>(now.QuadPart * 1000 / counts_per_second_.QuadPart);
}

}  // namespace zorfr::tools
