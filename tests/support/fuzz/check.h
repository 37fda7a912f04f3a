// How a fuzz target reports a broken property: it aborts, so libFuzzer keeps the input as a finding.
#pragma once

#include <cstdlib>

namespace zorfr::fuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace zorfr::fuzz
