// An independent decimal field conversion for the fuzz targets to compare the driver's with: the blanks
// are skipped, the next `width` characters (at most 9, never past `length`) are handed to strtol.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace zorfr::fuzz {

inline bool IsBlank(char c) {
    return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr;
}

inline std::optional<int32_t> ReferenceDecimal(const char* text, size_t length, int width) {
    size_t at = 0;
    while (at < length && IsBlank(text[at])) {
        ++at;
    }
    const size_t span = static_cast<size_t>(std::clamp(width, 0, 9));
    // strtol would skip blanks itself; none are left at the start, and after a sign it takes none.
    const std::string field(text + at, std::min(span, length - at));
    char* end = nullptr;
    const long number = std::strtol(field.c_str(), &end, 10);
    if (end == field.c_str()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

}  // namespace zorfr::fuzz
