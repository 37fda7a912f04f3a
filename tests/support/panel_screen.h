// How a panel lays out the screens it sends for the set points and the annunciator pages: 8 rows of 40
// characters, each ended by CR LF, with each value at a place of its own. Written out here apart from the
// driver's and the simulator's tables, so that a slip in either shows. Platform-free, for the native tests
// and the fuzz targets too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zorfr::test::panel_screen {

constexpr std::size_t ROWS = 8;
constexpr std::size_t ROW_BYTES = 42;  // 40 characters and CR LF
constexpr std::size_t BYTES = ROWS * ROW_BYTES;

// Where a set point's characters start on the set-point screen, and how many it has.
struct Field {
    std::size_t offset;
    int width;
};
// Set points 1-9 in order: set point 8 stands before set point 7.
constexpr Field SETPOINTS[9] = {{59, 3},  {101, 3}, {143, 3}, {184, 4}, {226, 4},
                                {271, 3}, {313, 3}, {288, 3}, {331, 2}};

// Where annunciator position `k` (from 0) of a page shows "***" when it is active: row 3, column 21, and
// the same column of the rows below.
constexpr std::size_t AnnunciatorAt(std::size_t k) {
    return 104 + ROW_BYTES * k;
}

// `screen` with the k-th text written where set point k + 1 starts (as many texts as are given, at most 9).
inline std::string WriteSetpoints(std::string screen, const std::vector<std::string>& texts) {
    for (std::size_t k = 0; k < texts.size() && k < 9; ++k) {
        screen.replace(SETPOINTS[k].offset, texts[k].size(), texts[k]);
    }
    return screen;
}

}  // namespace zorfr::test::panel_screen
