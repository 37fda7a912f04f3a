// Panel replies into gate values.
#include "panel/decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/panel_screen.h"

namespace zorfr {
namespace {

// Checks how panel replies turn into 16-bit gate values, both for single gates and for the nine
// set points on one full screen. KEPT is put in the output before most decodes, so a value still
// equal to it afterwards shows that the decoder wrote nothing; no case may therefore expect 7777
// as a real result. Single replies come from a table, while screens are built from blanks or
// dashes with fields written at the offsets given by the panel_screen helpers. The set-point tests
// then check that each field stays within its own width and its own place in the output.
constexpr int16_t KEPT = 7777;

struct SingleCase {
    char type;
    int32_t index;
    std::string reply;
    int16_t value;  // KEPT: the reply gives no value
};

// The overlong replies fix how many characters count: index 6 of 'I' takes three, so "1234" gives
// 123, while 'P' takes four, so "12345" gives 1234. The letters of 'I' are looked up by position,
// and the same letter can mean different numbers: 'R' is 2 for index 2, 1 for index 3 and 3 for
// index 4.
const SingleCase SINGLE_CASES[] = {
    {'I', 1, "090RRRN340\r\n", 90},   {'I', 1, " 75RRRN340\r\n", 75},   {'I', 1, "xx0RRRN340\r\n", KEPT},
    {'I', 2, "090AxxN340\r\n", 1},    {'I', 2, "090MxxN340\r\n", 0},    {'I', 2, "090RxxN340\r\n", 2},
    {'I', 2, "090XxxN340\r\n", KEPT}, {'I', 3, "090xDxN340\r\n", 2},    {'I', 3, "090xOxN340\r\n", 0},
    {'I', 3, "090xRxN340\r\n", 1},    {'I', 3, "090xAxN340\r\n", KEPT}, {'I', 4, "090xxAN340\r\n", 2},
    {'I', 4, "090xxMN340\r\n", 1},    {'I', 4, "090xxON340\r\n", 0},    {'I', 4, "090xxRN340\r\n", 3},
    {'I', 4, "090xxXN340\r\n", KEPT}, {'I', 5, "090RRRA340\r\n", 1},    {'I', 5, "090RRRC340\r\n", 2},
    {'I', 5, "090RRRN340\r\n", 0},    {'I', 5, "090RRRX340\r\n", KEPT}, {'I', -16, "090RRRN340\r\n", KEPT},
    {'I', 0, "090RRRN340\r\n", KEPT}, {'I', 6, "085\r\n", 85},          {'I', 6, "1234\r", 123},
    {'P', 2, " 123x", 123},           {'P', 1, "034\r\n", 34},          {'P', 4, "-012\r", -12},
    {'P', 3, "12345", 1234},          {'P', 1, "abc\r\n", KEPT},        {'T', 1, "-012\r", -12},
    {'T', 2, "180\r\n", 180},         {'T', 3, "    \r", KEPT},
};

TEST(DecodeSingleReply, EachGateKind) {
    for (const SingleCase& c : SINGLE_CASES) {
        SCOPED_TRACE(std::string(1, c.type) + std::to_string(c.index) + " reply '" + c.reply + "'");
        int16_t value = KEPT;
        const bool decoded = DecodeSingleReply(c.type, c.index, c.reply.data(), c.reply.size(), &value);
        // The return value and the output must agree: a reply without a value returns false and
        // leaves the output as it was.
        EXPECT_EQ(decoded, c.value != KEPT);
        EXPECT_EQ(value, c.value);
    }
}

// A screen of dashes with "***" at the given annunciator positions.
std::string Screen(std::initializer_list<size_t> starred) {
    std::string screen(test::panel_screen::BYTES, '-');
    for (size_t k : starred) {
        // Three characters replace three, so the screen keeps its length and later positions do
        // not shift.
        screen.replace(test::panel_screen::AnnunciatorAt(k), 3, "***");
    }
    return screen;
}

TEST(DecodeSingleReply, AnnunciatorMasksMarkPositionsWithoutStars) {
    struct Case {
        int32_t index;
        std::string screen;
        int16_t mask;
    };
    // A position without stars sets its bit, with position 0 as the lowest. Stars at 0, 2 and 4
    // leave bits 1, 3 and 5: 2 + 8 + 32 = 42 = 0x2A. Page 4 has only two positions that count, so
    // a screen without stars gives 3 there instead of 0x3F.
    const Case cases[] = {
        {2, Screen({0, 2, 4}), 0x2A}, {1, Screen({}), 0x3F}, {1, Screen({0, 1, 2, 3, 4, 5}), 0},
        {4, Screen({}), 3},           {4, Screen({0}), 2},   {-16, Screen({5}), 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        int16_t value = KEPT;
        EXPECT_TRUE(DecodeSingleReply('A', c.index, c.screen.data(), c.screen.size(), &value));
        EXPECT_EQ(value, c.mask);
    }
}

TEST(DecodeSingleReply, TypesWithoutSingleReadGiveNothing) {
    // The reply holds a readable number, so only the gate type can be the cause of the refusal.
    for (char type : {'R', 'S', 'X', '\0'}) {
        int16_t value = KEPT;
        EXPECT_FALSE(DecodeSingleReply(type, 1, "123\r\n", 5, &value));
        EXPECT_EQ(value, KEPT);
    }
}

// The nine values sit between two runs of known bytes, so a write just before the first or just
// after the last one shows up as a changed guard.
struct Guarded {
    uint8_t before[8];
    int16_t values[9];
    uint8_t after[8];
};

using test::panel_screen::SETPOINTS;
using test::panel_screen::WriteSetpoints;
const std::string BLANK_SCREEN(test::panel_screen::BYTES, ' ');

TEST(DecodeSetpointScreen, ReadsEachFieldAtItsOffsetAndWidth) {
    std::string screen =
        WriteSetpoints(BLANK_SCREEN, {"120", "-5", "30", "-150", "2000", "77", "88", "99", "45"});
    screen[SETPOINTS[8].offset + 2] = '9';  // a digit right after field 8's two characters must not be read
    Guarded g;
    // The fill covers the guards and the values alike; the decode must then replace all nine
    // values and leave the sixteen guard bytes at 0x5A.
    std::memset(&g, 0x5A, sizeof g);
    DecodeSetpointScreen(screen.data(), screen.size(), g.values);
    const int16_t expected[9] = {120, -5, 30, -150, 2000, 77, 88, 99, 45};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(g.values[k], expected[k]) << "set point " << k;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.before[i], 0x5A);
        EXPECT_EQ(g.after[i], 0x5A);
    }
}

TEST(DecodeSetpointScreen, FieldsThatDoNotConvertKeepTheirValues) {
    // Field 8 takes two characters: 45.
    const std::string screen = WriteSetpoints(BLANK_SCREEN, {"120", "", "", "", "", "", "", "", "456"});
    int16_t values[9];
    // With every entry preset, the fields left blank can be told apart from those that were
    // converted.
    for (int16_t& v : values)
        v = KEPT;
    DecodeSetpointScreen(screen.data(), screen.size(), values);
    EXPECT_EQ(values[0], 120);
    EXPECT_EQ(values[8], 45);
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(values[k], KEPT) << "set point " << k;  // blanks only, 288-290 among them
    }
}

TEST(DecodeSetpointScreen, ABlankFieldNeverTakesALaterFieldsDigits) {
    // Blanks run from field 5 (271) past field 7 (288) to field 6's digits at 313: neither blank field may
    // read them, while leading blanks inside a field are still skipped.
    const std::string screen = WriteSetpoints(BLANK_SCREEN, {" 45", "", "", "", "", "", "90"});
    int16_t values[9];
    for (int16_t& v : values)
        v = KEPT;
    DecodeSetpointScreen(screen.data(), screen.size(), values);
    EXPECT_EQ(values[0], 45);
    EXPECT_EQ(values[5], KEPT);
    EXPECT_EQ(values[7], KEPT);
    EXPECT_EQ(values[6], 90);
}

TEST(DecodeSetpointScreen, EachFieldReadsNoMoreThanItsWidth) {
    // Every field holds more digits than it is wide ("123456789" cut where it would touch the next field).
    std::string screen = BLANK_SCREEN;
    for (const auto& [offset, width] : SETPOINTS) {
        // As many characters go in as come out, width + 1, so the screen keeps its size and the
        // later offsets stay right. A field of width 3 gets "1234", whose last digit must not be
        // read.
        screen.replace(offset, static_cast<size_t>(width) + 1, "123456789", 0,
                       static_cast<size_t>(width) + 1);
    }
    int16_t values[9];
    DecodeSetpointScreen(screen.data(), screen.size(), values);
    for (int k = 0; k < 9; ++k) {
        // The expected number is the first `width` digits: width 2 gives 12, width 3 gives 123.
        const int16_t expected =
            static_cast<int16_t>(std::stoi(std::string("123456789").substr(0, SETPOINTS[k].width)));
        EXPECT_EQ(values[k], expected) << "set point " << k;
    }
}

}  // namespace
}  // namespace zorfr
