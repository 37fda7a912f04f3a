// The host's log function for the fuzz targets: every message is formatted, so a placeholder that gets
// the wrong argument shows up under the sanitizers, and then dropped.
#include <cstdarg>
#include <cstdio>

#include "host/log.h"

extern "C" int err(int32_t /*level*/, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return length;
}
