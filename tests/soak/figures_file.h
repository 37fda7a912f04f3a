// One part's heading and figures as a text file, one count a line, so that the report over all parts can
// add them up.
#pragma once

#include <cstdint>
#include <string>

#include "tests/soak/figures.h"

namespace zorfr::soak {

struct PartHeading {
    int part = 0;
    uint32_t run_seed = 0;  // the run's seed, from which the part's is derived
    uint32_t seed = 0;
    int reply_ms = 0;
    double seconds = 0;
};

bool SaveFigures(const std::string& path, const PartHeading& heading, const Figures& figures);
// Adds the file's figures to `figures`; false when the file is missing or not a finished part's.
bool LoadFigures(const std::string& path, PartHeading& heading, Figures& figures);

}  // namespace zorfr::soak
