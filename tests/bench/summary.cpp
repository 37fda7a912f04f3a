/*
 * Sorts its own copy of the samples once and reads three percentiles from it.
 */
#include "tests/bench/summary.h"

#include <algorithm>

namespace zorfr::bench {
namespace {

double Percentile(const std::vector<double>& sorted, double p) {
    // With 5 samples and p = 0.9 the position is 3.6, so the result is 0.4 * sorted[3] + 0.6 *
    // sorted[4]. An empty vector must not get here.
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<size_t>(position);
    // Keeps the upper neighbour inside the vector when the position is the last sample.
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = position - static_cast<double>(below);
    return sorted[below] * (1.0 - weight) + sorted[above] * weight;
}

}  // namespace

Summary Summarize(std::vector<double> samples) {
    if (samples.empty()) {
        return {};
    }
    std::sort(samples.begin(), samples.end());
    return {Percentile(samples, 0.5), Percentile(samples, 0.1), Percentile(samples, 0.9)};
}

}  // namespace zorfr::bench
