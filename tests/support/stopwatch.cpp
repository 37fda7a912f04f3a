/*
 * Takes the counter at construction and scales the ticks since then to milliseconds: 25,000 ticks
 * at 10,000,000 per second give 2.5.
 */
#include "tests/support/stopwatch.h"

namespace zorfr::test {

Stopwatch::Stopwatch() {
    QueryPerformanceCounter(&start_);
}

double Stopwatch::Milliseconds() const {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start_.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace zorfr::test
