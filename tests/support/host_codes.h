// Function codes and results as the host numbers them, written out independently of the driver's headers.
#pragma once

#include <cstdint>

namespace zorfr::test {

constexpr int32_t OPEN = 0, WARM_START = 1, PARSE_GATE = 2, PARSE_BLOCK = 3, READ = 4, READ_BLOCK = 5,
                  WRITE = 6, WRITE_BLOCK = 9, SHUTDOWN = 10, DISCONNECT = 11, CONNECT = 12, INFO = 13,
                  RECONFIGURE = 14;
constexpr int32_t OK = 0, REJECTED = 1, FAILED = 2;

}  // namespace zorfr::test
