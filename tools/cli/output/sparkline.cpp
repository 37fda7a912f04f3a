/*
 * Draws a gate's recent values as a row of block characters, one per value, and names the range
 * they span. Both public functions take their limits from RangeOf, so the text and the heights
 * agree. A missing value keeps its place as a dot.
 */
#include "tools/cli/output/sparkline.h"

#include <algorithm>

namespace zorfr::cli {
namespace {

constexpr const char* BLOCKS[] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                  "\u2585", "\u2586", "\u2587", "\u2588"};
// Must equal the number of blocks, as the level computed from it indexes them.
constexpr int LEVELS = 8;
constexpr const char* NO_VALUE = "\u00B7";

// A state's heights are its words, whatever the values polled.
bool ScaledToWords(const GateKind& kind) {
    return kind.kind == ValueKind::WORDS && kind.words.size() > 1;
}

std::pair<int, int> RangeOf(const GateKind& kind, const std::vector<std::optional<int16_t>>& values) {
    if (ScaledToWords(kind)) {
        return {0, static_cast<int>(kind.words.size()) - 1};
    }
    // Starting from an inverted range leaves low above high when there is no value, which
    // SparkRange turns into an empty text.
    int low = INT16_MAX;
    int high = INT16_MIN;
    for (const std::optional<int16_t>& value : values) {
        if (value) {
            low = std::min(low, int{*value});
            high = std::max(high, int{*value});
        }
    }
    return {low, high};
}

}  // namespace

std::string SparkRange(const GateKind& kind, const std::vector<std::optional<int16_t>>& values) {
    const auto [low, high] = RangeOf(kind, values);
    if (ScaledToWords(kind) || low > high) {
        return "";
    }
    return low == high ? std::to_string(low) : std::to_string(low) + ".." + std::to_string(high);
}

std::string Sparkline(const GateKind& kind, const std::vector<std::optional<int16_t>>& values) {
    const auto [low, high] = RangeOf(kind, values);
    std::string line;
    for (const std::optional<int16_t>& value : values) {
        if (!value) {
            line += NO_VALUE;
            continue;
        }
        // From 10 to 30, the value 20 gives 10 * 7 / 20 = 3, the fourth block; a flat range gets
        // that same block and avoids dividing by zero. The clamp keeps a state beyond its words
        // within the blocks.
        const int level = high > low
                              ? (std::clamp(int{*value}, low, high) - low) * (LEVELS - 1) / (high - low)
                              : LEVELS / 2 - 1;
        line += BLOCKS[level];
    }
    return line;
}

}  // namespace zorfr::cli
