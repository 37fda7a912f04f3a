// The pause panels need before a read, never shorter than asked. Sleep lasts until a tick of the system
// timer, 15.6 ms apart by default, so Sleep(20) lasts about 31 ms on most Windows hosts: a high-resolution
// waitable timer (Windows 10 1803 and later) waits the time itself, and Sleep stands in where the system has
// none. The performance counter measures the wait and tops up one that ended early.
#include "serial/serial_port.h"
#include "serial/win32_api.h"

namespace zorfr {
namespace {

constexpr DWORD HIGH_RESOLUTION = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr LONGLONG HUNDRED_NS_PER_MS = 10000;
constexpr DWORD TIMER_GRACE_MS = 50;  // a timer that never fires costs this much more, not a hung host
constexpr int MOST_TOP_UPS = 4;       // in case the counter stands still
constexpr double MS_PER_S = 1000.0;

// False when the system has no such timer, or refused it: nothing was waited then.
bool WaitOnTimer(const Win32Api& api, uint32_t milliseconds) {
    const HANDLE timer = api.CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        return false;
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(milliseconds) * HUNDRED_NS_PER_MS;  // negative: from now
    const bool waited = api.SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
                        api.WaitForSingleObject(timer, milliseconds + TIMER_GRACE_MS) != WAIT_FAILED;
    api.CloseHandle(timer);
    return waited;
}

// Milliseconds since `start` by the performance counter, or -1 if it cannot tell. In floating point: 64-bit
// integer division would bring a library routine into the driver.
double ElapsedMs(const Win32Api& api, const LARGE_INTEGER& start, const LARGE_INTEGER& frequency) {
    LARGE_INTEGER now;
    if (!api.QueryPerformanceCounter(&now)) {
        return -1;
    }
    return static_cast<double>(now.QuadPart - start.QuadPart) * MS_PER_S /
           static_cast<double>(frequency.QuadPart);
}

void TopUp(const Win32Api& api, const LARGE_INTEGER& start, const LARGE_INTEGER& frequency,
           uint32_t milliseconds) {
    for (int round = 0; round < MOST_TOP_UPS; ++round) {
        const double elapsed = ElapsedMs(api, start, frequency);
        if (elapsed < 0 || elapsed >= milliseconds) {
            return;
        }
        const double need = milliseconds - elapsed;
        auto left = static_cast<DWORD>(need);
        api.Sleep(left < need ? left + 1
                              : left);  // rounded up: a whole tick more is cheaper than a round more
    }
}

}  // namespace

void PauseMilliseconds(uint32_t milliseconds) {
    const Win32Api& api = Platform();
    LARGE_INTEGER frequency{}, start{};
    const bool counted = api.QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 &&
                         api.QueryPerformanceCounter(&start);
    if (!WaitOnTimer(api, milliseconds)) {
        api.Sleep(milliseconds);
    }
    if (counted) {
        TopUp(api, start, frequency, milliseconds);
    }
}

}  // namespace zorfr
