#include "tests/bench/bare_exchange.h"

#include <windows.h>

#include <cstring>

namespace zorfr::bench {
namespace {

constexpr DWORD LONGEST_REPLY = 512;

bool ReadAll(HANDLE handle, uint32_t count) {
    char reply[LONGEST_REPLY];
    if (count > LONGEST_REPLY) {
        return false;
    }
    DWORD total = 0;
    while (total < count) {
        DWORD got = 0;
        if (!ReadFile(handle, reply + total, count - total, &got, nullptr) || got == 0) {
            return false;
        }
        total += got;
    }
    return true;
}

}  // namespace

// No SetCommState: the driver's open has already set the line, and a pty refuses a repeat of its parity
// setting. Only the reply timeout belongs to the handle.
BareLine::BareLine(const std::string& device, uint32_t reply_timeout_ms) {
    handle_ = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    COMMTIMEOUTS timeouts{0, 0, reply_timeout_ms, 0, 0};
    if (handle_ != INVALID_HANDLE_VALUE && !SetCommTimeouts(handle_, &timeouts)) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
}

BareLine::~BareLine() {
    if (open()) {
        CloseHandle(handle_);
    }
}

bool BareLine::open() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

bool BareLine::Exchange(const char* command, uint32_t reply_chars, uint32_t pause_ms) {
    if (pause_ms > 0) {
        Sleep(pause_ms);
    }
    DWORD errors = 0;
    COMSTAT status{};
    const bool clean = ClearCommError(handle_, &errors, &status) && status.cbInQue == 0;
    const auto length = static_cast<DWORD>(std::strlen(command));
    DWORD written = 0;
    const bool sent = WriteFile(handle_, command, length, &written, nullptr) && written == length;
    return ReadAll(handle_, reply_chars) && sent && clean;
}

}  // namespace zorfr::bench
