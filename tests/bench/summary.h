// The median and the 10th and 90th percentiles of a set of samples.
#pragma once

#include <vector>

namespace zorfr::bench {

struct Summary {
    double median = 0;
    double p10 = 0;
    double p90 = 0;
};

// Percentiles interpolate linearly between neighbouring order statistics; no samples give zeros.
Summary Summarize(std::vector<double> samples);

}  // namespace zorfr::bench
