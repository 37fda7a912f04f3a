// Words and numbers of the simulator's texts, taken apart and padded: for its parsers and its trace.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/common/printable.h"
#include "tools/common/result.h"

namespace zorfr::sim {

// Bytes as readable text, as every tool's trace shows them.
constexpr auto Escape = tools::Printable;

// A whole decimal number with an optional sign; nothing when anything else is there.
std::optional<int> ParseInt(std::string_view text);

// Words separated by blanks or tabs.
std::vector<std::string_view> SplitWords(std::string_view text);

// Parts between separators, empty ones included ("a::b" has three).
std::vector<std::string_view> Split(std::string_view text, char separator);

// value with leading zeros to `digits` digits.
std::string ZeroPadded(int value, int digits);

}  // namespace zorfr::sim
