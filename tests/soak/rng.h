// The soak's only source of chance. mt19937's sequence is fixed by the standard and the draws below use
// plain modulo arithmetic, so one seed gives the same run on every build.
#pragma once

#include <cstdint>
#include <random>

namespace zorfr::soak {

class Rng {
  public:
    explicit Rng(uint32_t seed) : engine_(seed) {}
    // 0 .. n-1
    int Pick(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    int Between(int low, int high) { return low + Pick(high - low + 1); }
    bool Chance(int percent) { return Pick(100) < percent; }

  private:
    std::mt19937 engine_;
};

}  // namespace zorfr::soak
