// The noise of a babbling panel: bytes nobody asked for, at a steady rate from the moment it starts, drawn
// from a seeded generator so that a run can be repeated.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

namespace zorfr::sim {

class Babble {
  public:
    using Clock = std::chrono::steady_clock;

    Babble(int bytes_per_second, Clock::time_point start, std::uint32_t seed);

    int rate() const { return rate_; }
    // The bytes that have come due since the last call.
    std::string Due(Clock::time_point now);
    // When the next byte is due.
    Clock::time_point Next() const;

  private:
    int rate_;
    Clock::time_point start_;
    long long sent_ = 0;
    std::mt19937 generator_;
};

}  // namespace zorfr::sim
