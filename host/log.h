// The host's log function and the one way the driver calls it.
#pragma once

#include <cstdint>

// Imported by name from the host's KASTOR.dll; C calling convention, the caller pops the arguments.
extern "C" int err(int32_t level, const char* format, ...);

namespace zorfr {

constexpr int32_t LOG_LEVEL = 32;

// One message is one call; every text starts with "DIVAV: " and carries no line terminator.
template <typename... Args>
void Log(const char* format, Args... args) {
    err(LOG_LEVEL, format, args...);
}

}  // namespace zorfr
