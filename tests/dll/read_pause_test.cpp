// The pause before a read, as a host sees it: a read of the null device costs the pause and four attempts
// that fail at once, a write the same attempts without the pause. Figures only: machines are shared and
// noisy, so nothing here asserts a time.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/support/driver_host.h"
#include "tests/support/stopwatch.h"

namespace zorfr::test {
namespace {

constexpr int RUNS = 21;

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Whether the system gives the high-resolution timer the driver asks for (Windows 10 1803 and later).
bool HasHighResolutionTimer() {
    using Create = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    const auto create = reinterpret_cast<Create>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.dll"), "CreateWaitableTimerExW")));
    const HANDLE timer = create != nullptr ? create(nullptr, nullptr, 2, TIMER_ALL_ACCESS) : nullptr;
    if (timer != nullptr) {
        CloseHandle(timer);
    }
    return timer != nullptr;
}

TEST(ReadPause, MeasuredOnTheNullDevice) {
    DriverHost host;
    host.MustOpen("NUL", 1);
    std::vector<double> reads, writes;
    for (int run = 0; run < RUNS; ++run) {
        GateValue value{};
        Stopwatch read;
        EXPECT_EQ(host.Read("05T1", value), FAILED);
        reads.push_back(read.Milliseconds());
        Stopwatch write;
        EXPECT_EQ(host.Write("05R", 0), FAILED);
        writes.push_back(write.Milliseconds());
    }
    std::printf("high-resolution timer: %s\n", HasHighResolutionTimer() ? "yes" : "no");
    std::printf("read of the null device: median %.2f ms (least %.2f, most %.2f) over %d runs\n",
                Median(reads), *std::min_element(reads.begin(), reads.end()),
                *std::max_element(reads.begin(), reads.end()), RUNS);
    std::printf("write, the same attempts without the pause: median %.2f ms; the pause: about %.2f ms\n",
                Median(writes), Median(reads) - Median(writes));
}

}  // namespace
}  // namespace zorfr::test
