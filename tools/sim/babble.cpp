#include "tools/sim/babble.h"

#include <algorithm>

namespace zorfr::sim {
namespace {

// However long nobody asked for the noise, one call gives at most this much: a line drops what it cannot
// take.
constexpr long long MOST_AT_ONCE = 4096;

}  // namespace

Babble::Babble(int bytes_per_second, Clock::time_point start, std::uint32_t seed)
    : rate_(bytes_per_second), start_(start), generator_(seed) {}

std::string Babble::Due(Clock::time_point now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    // Byte k is due at k / rate seconds: the first at the start.
    const long long due = elapsed < 0 ? 0 : elapsed * rate_ / 1'000'000 + 1;
    const long long count = std::min(due - sent_, MOST_AT_ONCE);
    std::string bytes;
    for (long long i = 0; i < count; ++i) {
        bytes += static_cast<char>(generator_() & 0xFF);
    }
    sent_ = std::max(sent_, due);
    return bytes;
}

Babble::Clock::time_point Babble::Next() const {
    const auto at = std::chrono::microseconds((sent_ * 1'000'000 + rate_ - 1) / rate_);
    return start_ + std::chrono::duration_cast<Clock::duration>(at);
}

}  // namespace zorfr::sim
