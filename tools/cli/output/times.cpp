/*
 * Formats a WallTime field by field to the millisecond, once for people and once in ISO 8601 form
 * with its UTC offset.
 */
#include "tools/cli/output/times.h"

#include <cstdio>
#include <cstdlib>

namespace zorfr::cli {

std::string TextTime(const WallTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return text;
}

std::string IsoTime(const WallTime& t) {
    // The sign is printed separately, so the division needs the magnitude: -90 gives 90 / 60 = 1
    // and 90 % 60 = 30, hence "-01:30".
    const int offset = std::abs(t.utc_offset_minutes);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond, t.utc_offset_minutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text;
}

}  // namespace zorfr::cli
