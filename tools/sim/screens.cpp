/*
 * Draws both screens by overwriting characters of a blank grid in place, so that line ends and
 * byte offsets stay where the driver looks for them. An offset is split into row and column by
 * ROW_BYTES, which counts the CR LF. One slot table gives both the place where a set point is
 * drawn and the width that limits its value.
 */
#include "tools/sim/screens.h"

#include "tools/sim/words.h"

namespace zorfr::sim {

// Two values share the last two rows; their labels sit between the first value and the second.
const std::array<SetPointSlot, SETPOINT_COUNT> SETPOINT_SLOTS = {{
    {59, 3, 0},
    {101, 3, 0},
    {143, 3, 0},
    {184, 4, 0},
    {226, 4, 0},
    {271, 3, 0},
    {313, 3, 0},
    {288, 3, 24},
    {331, 2, 25},
}};

namespace {

std::string BlankScreen() {
    std::string screen;
    for (std::size_t row = 0; row < SCREEN_ROWS; ++row) {
        screen += std::string(ROW_TEXT, ' ') + "\r\n";
    }
    return screen;
}

// Replaces exactly as many characters as it writes, so the screen keeps its length. Text must end
// before column 40, or it overwrites the row's CR LF.
void Put(std::string& screen, std::size_t row, std::size_t column, std::string_view text) {
    screen.replace(row * ROW_BYTES + column, text.size(), text);
}

int Power10(int exponent) {
    int value = 1;
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

}  // namespace

Range SetPointRange(int index) {
    const int width = SETPOINT_SLOTS[static_cast<std::size_t>(index)].width;
    // The minus sign takes one of the characters: width 3 gives -99 to 999, width 2 gives -9 to
    // 99.
    return {-(Power10(width - 1) - 1), Power10(width) - 1};
}

std::string AnnunciatorScreen(const PanelState& panel, int page) {
    std::string screen = BlankScreen();
    Put(screen, 0, 0, "ANNUNCIATOR PAGE " + std::to_string(page + 1));
    Put(screen, 0, 30, "PANEL " + ZeroPadded(panel.number, 2));
    // 104 is 2 * 42 + 20, so position 0 stands in row 2 at column 20, and rows 2 to 7 have room
    // for six positions.
    const std::size_t first_row = ANNUNCIATOR_OFFSET / ROW_BYTES;
    const std::size_t column = ANNUNCIATOR_OFFSET % ROW_BYTES;
    const AnnunciatorPage& active = panel.annunciators[static_cast<std::size_t>(page)];
    for (std::size_t k = 0; k < active.size(); ++k) {
        const int number = page * ANNUNCIATOR_POSITIONS + static_cast<int>(k) + 1;
        Put(screen, first_row + k, 0, "ANNUNCIATOR " + ZeroPadded(number, 2));
        Put(screen, first_row + k, column, active[k] ? ANNUNCIATOR_ACTIVE : ANNUNCIATOR_INACTIVE);
        Put(screen, first_row + k, column + 5, active[k] ? "ACTIVE" : "CLEAR");
    }
    return screen;
}

std::string SetPointScreen(const PanelState& panel) {
    std::string screen = BlankScreen();
    Put(screen, 0, 0, "ADJUSTABLE SET POINTS");
    Put(screen, 0, 30, "PANEL " + ZeroPadded(panel.number, 2));
    for (std::size_t k = 0; k < SETPOINT_SLOTS.size(); ++k) {
        const SetPointSlot& slot = SETPOINT_SLOTS[k];
        const std::size_t row = slot.offset / ROW_BYTES;
        Put(screen, row, slot.label_column, "SET POINT " + std::to_string(k + 1));
        // Left-aligned, and the blank after it ends the driver's read.
        const std::string value = std::to_string(panel.setpoints[k]);
        // A value wider than its slot would use up that blank: at offset 331 (column 37, width 2)
        // a third digit would touch the CR.
        screen.replace(slot.offset, value.size(), value);
    }
    return screen;
}

}  // namespace zorfr::sim
