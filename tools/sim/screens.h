// The two 336-byte screens: annunciator pages and the set points. 8 rows of 40 characters, each row
// ended by CR LF; the driver picks values out at fixed byte offsets.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "tools/sim/panel_state.h"

namespace zorfr::sim {

constexpr std::size_t SCREEN_ROWS = 8;
constexpr std::size_t ROW_TEXT = 40;
constexpr std::size_t ROW_BYTES = ROW_TEXT + 2;
constexpr std::size_t SCREEN_BYTES = SCREEN_ROWS * ROW_BYTES;

// Annunciator position k shows its three characters at this offset plus k rows.
constexpr std::size_t ANNUNCIATOR_OFFSET = 104;
constexpr std::string_view ANNUNCIATOR_ACTIVE = "***";
constexpr std::string_view ANNUNCIATOR_INACTIVE = "---";

struct SetPointSlot {
    std::size_t offset;        // of the value's first character in the screen
    int width;                 // characters the driver reads, a sign included
    std::size_t label_column;  // where the row's label for this value starts
};

extern const std::array<SetPointSlot, SETPOINT_COUNT> SETPOINT_SLOTS;

struct Range {
    int min;
    int max;
};

// The values that fit set point `index`'s width, a minus sign counted.
Range SetPointRange(int index);

// page counts from 0.
std::string AnnunciatorScreen(const PanelState& panel, int page);
std::string SetPointScreen(const PanelState& panel);

}  // namespace zorfr::sim
