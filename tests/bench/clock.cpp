/*
 * Gives wall time and consumed CPU time as plain doubles in milliseconds, so that a caller gets a
 * duration by subtracting two readings. CpuClockStepMs finds how coarse ProcessCpuMs is by polling
 * it until its value changes.
 */
#include "tests/bench/clock.h"

#include <windows.h>

namespace zorfr::bench {
namespace {

double FiletimeMs(const FILETIME& t) {
    const ULONGLONG ticks = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<double>(ticks) / 10'000.0;  // 100 ns units
}

}  // namespace

double WallMs() {
    // The counter's frequency is fixed while the system runs, so the factor is worked out once, on
    // the first call.
    static const double ms_per_count = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1000.0 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * ms_per_count;
}

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return FiletimeMs(kernel) + FiletimeMs(user);
}

double CpuClockStepMs() {
    const auto next = [](double from) {
        double now = from;
        while (now == from) {
            now = ProcessCpuMs();
        }
        return now;
    };
    // The first change only finds the edge of a step; from there to the next change is one whole
    // step, e.g. 30 to 40 gives 10.
    const double first = next(ProcessCpuMs());
    return next(first) - first;
}

}  // namespace zorfr::bench
