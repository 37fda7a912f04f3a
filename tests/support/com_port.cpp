/*
 * Wraps plain Win32 calls on one COM handle; a port that failed to open keeps
 * INVALID_HANDLE_VALUE, which the destructor recognises and does not close.
 */
#include "tests/support/com_port.h"

namespace zorfr::test {

ComPort::ComPort(const std::string& device)
    : handle_(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

ComPort::ComPort(const std::string& device, DWORD read_timeout_ms) : ComPort(device) {
    // Zero for the interval and the multiplier leaves one fixed limit for the whole read, whatever
    // its size: 200 means 200 ms for 1 byte or for 100.
    COMMTIMEOUTS timeouts{0, 0, read_timeout_ms, 0, 0};
    if (IsOpen() && !SetCommTimeouts(handle_, &timeouts)) {
        CloseHandle(handle_);
        // Keeps the destructor from closing the handle a second time.
        handle_ = INVALID_HANDLE_VALUE;
    }
}

ComPort::~ComPort() {
    if (IsOpen()) {
        CloseHandle(handle_);
    }
}

bool ComPort::Write(std::string_view bytes) {
    DWORD written = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string ComPort::ReadSome(size_t most) {
    std::string got(most, '\0');
    DWORD n = 0;
    if (!ReadFile(handle_, got.data(), static_cast<DWORD>(most), &n, nullptr)) {
        n = 0;
    }
    got.resize(n);
    return got;
}

int ComPort::Waiting() const {
    DWORD errors = 0;
    COMSTAT status{};
    if (!IsOpen() || !ClearCommError(handle_, &errors, &status)) {
        return -1;
    }
    return static_cast<int>(status.cbInQue);
}

void ComPort::DiscardInput() {
    PurgeComm(handle_, PURGE_RXCLEAR);
}

}  // namespace zorfr::test
