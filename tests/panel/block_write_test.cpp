// FN_READ_BLOCK, FN_WRITE and FN_WRITE_BLOCK on a scripted panel.
#include <cstring>
#include <string>

#include "tests/panel/panel_fixture.h"
#include "tests/support/panel_screen.h"

namespace zorfr::test {
namespace {

using panel_screen::SETPOINTS;

// Set point 9 has two characters: of "456" the driver reads 45.
std::string SetpointScreen() {
    // The fields are written into a screen of spaces, so whatever lies outside them is blank.
    return panel_screen::WriteSetpoints(std::string(panel_screen::BYTES, ' '),
                                        {"120", "35", "-7", "1500", "-200", "60", "90", "5", "456"});
}

class BlockTest : public PanelTest {};

TEST_F(BlockTest, ReadsTheNineSetPointsInOneExchange) {
    // The screen arrives in two pieces, cut at byte 200, and must be put together before the
    // fields are read.
    Answer("#07DS", {SetpointScreen().substr(0, 200), SetpointScreen().substr(200)});
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ_BLOCK, "07s1", value), RESULT_OK);
    EXPECT_EQ(fake.Writes(), Lines{"#07DS"});
    EXPECT_EQ(PausedMs(), 20u);
    const int16_t expected[9] = {120, 35, -7, 1500, -200, 60, 90, 5, 45};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(value.Block(k), expected[k]) << "set point " << k;
    }
    // The nine values must fill their places without touching the guards of the buffer.
    EXPECT_TRUE(value.GuardsIntact());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(BlockTest, BlankFieldsKeepTheirValues) {
    std::string screen = SetpointScreen();
    screen.replace(SETPOINTS[7].offset, 3, "   ");
    Answer("#07DS", {screen});
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ_BLOCK, "07S1", value), RESULT_OK);
    // A blank field is skipped rather than stored as zero, so the buffer's initial fill A5A5
    // remains. Set point 8 has index 7, and its neighbour at index 6 is still read.
    EXPECT_EQ(value.Block(7), static_cast<int16_t>(0xA5A5));
    EXPECT_EQ(value.Block(6), 90);
}

TEST_F(BlockTest, OnlySetPointGatesAreReadAsABlock) {
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ_BLOCK, "05p1", value), RESULT_REJECTED);
    // The gate was given as 05p1 but is logged in upper case. The refusal comes before any
    // exchange, hence no writes and no pause.
    EXPECT_EQ(Logged(), Lines{"DIVAV: BlockRead only for Set Points! GAS = 05P1"});
    EXPECT_TRUE(fake.Writes().empty());
    EXPECT_EQ(PausedMs(), 0u);
}

TEST_F(BlockTest, ASilentPanelFailsAfterFourAttemptsAndKeepsTheValues) {
    // No answer is scripted, so all four attempts meet silence.
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ_BLOCK, "07S1", value), RESULT_FAILED);
    EXPECT_EQ(fake.Writes().size(), 4u);
    EXPECT_EQ(Logged(), Lines{"DIVAV: Block Read Failed. GAS = 07S1 rc = 2"});
    ValueBuffer untouched;
    // Compares the whole buffer, guards included, with a fresh one, so even a partial store would
    // show.
    EXPECT_EQ(std::memcmp(&value, &untouched, sizeof value), 0);
}

class WriteTest : public PanelTest {
  protected:
    // Puts the value into a new buffer and goes through the same gate call as the reads.
    int32_t Write(const std::string& gate, uint16_t v) {
        ValueBuffer value;
        value.SetSingle(v);
        return Gate(FN_WRITE, gate, value);
    }
};

TEST_F(WriteTest, OneStartsAndZeroStops) {
    Answer("#05R05", {"A05\r\n"});
    Answer("#05S05", {"A05\r\n"});
    EXPECT_EQ(Write("05r", 1), RESULT_OK);
    EXPECT_EQ(Write("05R", 0), RESULT_OK);
    // The value chooses the command letter: 1 sends R to start and 0 sends S to stop, both
    // followed by the panel number.
    EXPECT_EQ(fake.Writes(), (Lines{"#05R05", "#05S05"}));
    EXPECT_EQ(PausedMs(), 0u) << "a write does not pause";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(WriteTest, WrongValuesAndGatesAreRefusedBeforeAnythingIsSent) {
    EXPECT_EQ(Write("05R", 2), RESULT_REJECTED);
    // Values other than 0 and 1 are refused, not taken as a start. The third write has a valid
    // value but a gate that cannot be written.
    EXPECT_EQ(Write("05R", 0xFFFF), RESULT_REJECTED);
    EXPECT_EQ(Write("05p1", 1), RESULT_REJECTED);
    EXPECT_EQ(Logged(), (Lines{"DIVAV: Wrong Value/Gate Type. Write failed. GAS=05R",
                               "DIVAV: Wrong Value/Gate Type. Write failed. GAS=05R",
                               "DIVAV: Wrong Value/Gate Type. Write failed. GAS=05P1"}));
    EXPECT_TRUE(fake.Writes().empty());
}

TEST_F(WriteTest, ARefusalIsNotSentAgain) {
    Answer("#05R05", {"N05\r\n"});
    EXPECT_EQ(Write("05R", 1), RESULT_REJECTED);
    // A refusal is an answer, so one attempt is enough and the code is rc = 1. Silence, in the
    // next test, takes four attempts and gives rc = 2.
    EXPECT_EQ(fake.Writes(), Lines{"#05R05"});
    EXPECT_EQ(Logged(), Lines{"DIVAV: Write failed. GAS=05R rc = 1"});
}

TEST_F(WriteTest, SilenceFailsAfterFourAttempts) {
    EXPECT_EQ(Write("05R", 1), RESULT_FAILED);
    EXPECT_EQ(fake.Writes(), (Lines{"#05R05", "#05R05", "#05R05", "#05R05"}));
    EXPECT_EQ(Logged(), Lines{"DIVAV: Write failed. GAS=05R rc = 2"});
}

TEST_F(WriteTest, BlockWritesAreRefused) {
    ValueBuffer value;
    // The same gate can be read as a block, so it is the function that is refused here, not the
    // gate.
    EXPECT_EQ(Gate(FN_WRITE_BLOCK, "07s1", value), RESULT_REJECTED);
    EXPECT_EQ(Logged(), Lines{"DIVAV: Block Write nor supported. GAS=07S1"});
    EXPECT_TRUE(fake.Writes().empty());
}

}  // namespace
}  // namespace zorfr::test
