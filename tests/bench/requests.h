// The requests the bench times, with what each puts on the line.
#pragma once

#include <cstdint>

namespace zorfr::bench {

enum class Access { READ, READ_BLOCK, WRITE };

struct BenchRequest {
    const char* label;
    Access access;
    const char* gate;
    const char* commands[2];  // the bytes sent on even and on odd runs (a write alternates start and stop)
    uint32_t reply_chars;
    uint32_t pause_ms;  // before the first exchange
};

inline constexpr BenchRequest REQUESTS[] = {
    {"FN_READ 05T2", Access::READ, "05T2", {"#05TD", "#05TD"}, 5, 20},
    {"FN_READ_BLOCK 05S1", Access::READ_BLOCK, "05S1", {"#05DS", "#05DS"}, 336, 20},
    {"FN_WRITE 05R 1/0", Access::WRITE, "05R", {"#05R05", "#05S05"}, 5, 0},
};

inline constexpr int ATTEMPTS = 4;  // exchanges the driver tries before a request fails
inline constexpr int PANEL_BAUD = 9600;
inline constexpr int BITS_PER_CHAR = 11;  // start, 8 data, parity, stop

}  // namespace zorfr::bench
