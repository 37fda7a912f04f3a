/*
 * Opens the port with a handle of its own and asks the system how many bytes wait in its input,
 * without reading them. WaitFor and WaitQuiet poll Waiting every 5 ms until their condition holds,
 * the time is up or the count turns -1.
 */
#include "tests/soak/line_probe.h"

#include <windows.h>

namespace zorfr::soak {

LineProbe::LineProbe(const std::string& device)
    : handle_(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

LineProbe::~LineProbe() {
    if (ready()) {
        CloseHandle(handle_);
    }
}

bool LineProbe::ready() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

int LineProbe::Waiting() const {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ready() || !ClearCommError(handle_, &errors, &status)) {
        return -1;
    }
    return static_cast<int>(status.cbInQue);
}

int LineProbe::WaitFor(int count, int ms) const {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    int seen = Waiting();
    // A count above the wanted one keeps the loop waiting too.
    while (seen != count && seen >= 0 && GetTickCount64() < end) {
        Sleep(5);
        seen = Waiting();
    }
    return seen;
}

int LineProbe::WaitQuiet(int quiet_ms, int ms) const {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    int seen = Waiting();
    // The quiet time starts with the call, so even an unchanging line takes at least `quiet_ms`,
    // unless `ms` ends first.
    ULONGLONG changed = GetTickCount64();
    while (seen >= 0 && GetTickCount64() < end &&
           GetTickCount64() - changed < static_cast<ULONGLONG>(quiet_ms)) {
        Sleep(5);
        const int now = Waiting();
        if (now != seen) {
            seen = now;
            changed = GetTickCount64();
        }
    }
    return seen;
}

}  // namespace zorfr::soak
