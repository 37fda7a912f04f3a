/*
 * Prints whole lines to standard output and error under one mutex, which Write needs held because
 * text, line end and flush are three calls.
 */
#include "tools/sim/console.h"

#include <cstdio>
#include <ctime>

namespace zorfr::sim {
namespace {

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void Console::Line(std::string_view text) {
    const std::lock_guard lock(mutex_);
    Write(stdout, text);
}

void Console::Trace(std::string_view text) {
    // Read without the lock: trace_ does not change after construction.
    if (!trace_) {
        return;
    }
    // Under the lock: TimeOfDay uses localtime's shared buffer.
    const std::lock_guard lock(mutex_);
    Write(stdout, TimeOfDay(std::chrono::system_clock::now()) + " " + std::string(text));
}

void Console::Error(std::string_view text) {
    const std::lock_guard lock(mutex_);
    Write(stderr, "zorfr-sim: " + std::string(text));
}

std::string TimeOfDay(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Copied at once, since the next call of localtime overwrites its buffer.
    const std::tm local = *std::localtime(&seconds);
    // Room for the 12 characters of "14:03:07.125" and the closing zero.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

}  // namespace zorfr::sim
