/*
 * Draws the simulator's annunciator and set point screens from a PanelState and reads them back at
 * the driver's offsets, so that what comes out can be compared with what went in. ExpectRows
 * checks the row framing, ActiveMask turns the annunciator markers into a bit mask, and ReadBack
 * converts the set points. Tests fill the panel directly or through SetField, which takes the
 * values as text. The range test at the end draws no screen and checks only which values SetField
 * accepts.
 */
#include "tools/sim/screens.h"

#include <gtest/gtest.h>

#include <string>

#include "gates/text_fields.h"
#include "tests/support/panel_screen.h"
#include "tools/sim/fields.h"

namespace zorfr::sim {
namespace {

using test::panel_screen::AnnunciatorAt;
using test::panel_screen::ROW_BYTES;

// Bit k for annunciator position k showing "***", at the offsets the driver reads.
int ActiveMask(const std::string& screen) {
    int mask = 0;
    for (std::size_t k = 0; k < ANNUNCIATOR_POSITIONS; ++k) {
        // Position 0 is the lowest bit: markers at positions 0 and 2 alone give 1 + 4 = 5.
        mask |= screen.substr(AnnunciatorAt(k), 3) == "***" ? 1 << k : 0;
    }
    return mask;
}

// Rows of 40 characters, each ended by CR LF.
void ExpectRows(const std::string& screen) {
    // A wrong size leaves only this helper, not the calling test. It keeps the substr calls below
    // from starting past the end, which would throw.
    ASSERT_EQ(screen.size(), test::panel_screen::BYTES);
    for (std::size_t row = 0; row < test::panel_screen::ROWS; ++row) {
        const std::string text = screen.substr(row * ROW_BYTES, ROW_BYTES - 2);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "row " << row;
        EXPECT_EQ(screen.substr(row * ROW_BYTES + ROW_BYTES - 2, 2), "\r\n") << "row " << row;
    }
}

TEST(AnnunciatorScreenTest, ShowsExactlyTheActivePositions) {
    for (int page = 0; page < ANNUNCIATOR_PAGES; ++page) {
        // Going through each combination also catches a marker that shows or vanishes only beside
        // another one.
        for (int mask = 0; mask < 1 << ANNUNCIATOR_POSITIONS; ++mask) {
            PanelState panel = DefaultPanel(3);
            for (std::size_t k = 0; k < ANNUNCIATOR_POSITIONS; ++k) {
                panel.annunciators[page][k] = (mask >> k & 1) != 0;
            }
            const std::string screen = AnnunciatorScreen(panel, page);
            ExpectRows(screen);
            EXPECT_EQ(ActiveMask(screen), mask) << "page " << page;
            // Only the positions carry the marker; a label with "***" elsewhere would confuse a reader.
            EXPECT_EQ(screen.find("***", 0) == std::string::npos, mask == 0);
        }
    }
}

TEST(AnnunciatorScreenTest, OnlyItsOwnPageCounts) {
    PanelState panel = DefaultPanel(3);
    panel.annunciators[1] = {true, false, true, false, true, false};
    EXPECT_EQ(ActiveMask(AnnunciatorScreen(panel, 0)), 0);
    // Positions 0, 2 and 4 are on: 1 + 4 + 16 = 0x15.
    EXPECT_EQ(ActiveMask(AnnunciatorScreen(panel, 1)), 0x15);
    // The page argument counts from 0 and the title from 1, so page 2 is titled 3.
    EXPECT_NE(AnnunciatorScreen(panel, 2).find("ANNUNCIATOR PAGE 3"), std::string::npos);
}

// Reads the set points back where a panel shows them, with the driver's own field conversion.
std::array<int32_t, SETPOINT_COUNT> ReadBack(const std::string& screen) {
    std::array<int32_t, SETPOINT_COUNT> values{};
    for (std::size_t k = 0; k < SETPOINT_COUNT; ++k) {
        const auto [offset, width] = test::panel_screen::SETPOINTS[k];
        // No parameter row below uses this value, so a conversion that reports success without
        // storing a result fails the caller's comparison.
        values[k] = -30000;
        // Left-aligned: a value that starts later would still read, but not where a panel shows it.
        EXPECT_NE(screen[offset], ' ') << "set point " << k + 1;
        // The conversion gets the rest of the screen as well as the width, so a read that ran past
        // the field would pick up what follows it.
        EXPECT_TRUE(ConvertDecimalField(screen.data() + offset, screen.size() - offset, width, &values[k]))
            << "set point " << k + 1;
    }
    return values;
}

// Each parameter holds one panel's set points in order; element 0 goes to sp1.
class SetPointScreenTest : public ::testing::TestWithParam<std::array<int, SETPOINT_COUNT>> {};

TEST_P(SetPointScreenTest, ReadsBackThroughTheDriversConversion) {
    PanelState panel = DefaultPanel(7);
    for (std::size_t k = 0; k < SETPOINT_COUNT; ++k) {
        // The result of SetField tests true when it refuses a value, so false means the value was
        // taken.
        ASSERT_FALSE(SetField(panel, "sp" + std::to_string(k + 1), std::to_string(GetParam()[k])));
    }
    const std::string screen = SetPointScreen(panel);
    ExpectRows(screen);
    const std::array<int32_t, SETPOINT_COUNT> read = ReadBack(screen);
    for (std::size_t k = 0; k < SETPOINT_COUNT; ++k) {
        EXPECT_EQ(read[k], GetParam()[k]) << "set point " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SetPointScreenTest,
    ::testing::Values(std::array<int, SETPOINT_COUNT>{1, 2, 3, 4, 5, 6, 7, 8, 9},  // a digit after would show
                      std::array<int, SETPOINT_COUNT>{999, 999, 999, 9999, 9999, 999, 999, 999,
                                                      99},  // full width
                      std::array<int, SETPOINT_COUNT>{-99, -99, -99, -999, -999, -99, -99, -99, -9},
                      std::array<int, SETPOINT_COUNT>{0, 0, 0, 0, 0, 0, 0, 0, 0},
                      std::array<int, SETPOINT_COUNT>{-1, 10, -5, 120, -40, 45, 7, 300, 12}));

TEST(SetPointScreenTest, DefaultsReadBackToo) {
    const PanelState panel = DefaultPanel(99);
    const std::array<int32_t, SETPOINT_COUNT> read = ReadBack(SetPointScreen(panel));
    for (std::size_t k = 0; k < SETPOINT_COUNT; ++k) {
        EXPECT_EQ(read[k], panel.setpoints[k]) << "set point " << k + 1;
    }
}

// The minus sign uses up a character of the field: sp1 has three, so 999 and -99 fit while 1000
// and -100 need four.
TEST(SetPointRangeTest, RefusesValuesWiderThanTheirField) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"sp1", "999", true},  {"sp1", "1000", false},  {"sp1", "-99", true},  {"sp1", "-100", false},
        {"sp4", "9999", true}, {"sp4", "10000", false}, {"sp5", "-999", true}, {"sp5", "-1000", false},
        {"sp8", "999", true},  {"sp8", "1000", false},  {"sp9", "99", true},   {"sp9", "100", false},
        {"sp9", "-9", true},   {"sp9", "-10", false},
    };
    for (const auto& [field, value, fits] : cases) {
        // A fresh panel for each case keeps an accepted value from carrying over into the next.
        PanelState panel = DefaultPanel(1);
        EXPECT_EQ(!SetField(panel, field, value), fits) << field << "=" << value;
    }
}

}  // namespace
}  // namespace zorfr::sim
