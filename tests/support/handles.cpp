#include "tests/support/handles.h"

#include <cstdint>

namespace zorfr::test {
namespace {

// Handle values are multiples of 4, handed out lowest first; a test program stays far below this.
constexpr uintptr_t HANDLE_VALUES = 0x4000;

}  // namespace

bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return handle != nullptr && GetHandleInformation(handle, &flags) != 0;
}

int OpenHandleCount() {
    int count = 0;
    for (uintptr_t value = 4; value < HANDLE_VALUES; value += 4) {
        count += IsOpenHandle(reinterpret_cast<HANDLE>(value)) ? 1 : 0;
    }
    return count;
}

DWORD ReplyTimeoutOf(HANDLE handle) {
    COMMTIMEOUTS timeouts{};
    return GetCommTimeouts(handle, &timeouts) ? timeouts.ReadTotalTimeoutConstant : 0;
}

DWORD BytesWaiting(HANDLE handle) {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle, &errors, &status) ? status.cbInQue : 0;
}

}  // namespace zorfr::test
