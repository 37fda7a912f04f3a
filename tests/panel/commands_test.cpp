// The bytes each request puts on the line.
#include "panel/commands.h"

#include <gtest/gtest.h>

#include <string>

namespace zorfr {
namespace {

// Checks the exact bytes and the expected reply length that the command builders produce. Each row
// of the read table becomes a GateAddress whose last two words are fixed at 255 and 16, is built
// into a zeroed Command, and is compared as text of the stated length. Gates that must be refused
// have a test of their own, as do the set-point and start/stop builders, which return their
// Command directly.
struct ReadCase {
    int32_t panel;
    char type;
    int32_t index;
    std::string bytes;
    uint32_t reply_length;
};

// For type 'A' the last byte is '0' plus the index: 2 gives '2', and -16 gives 48 - 16 = 32, a
// space. Type 'I' sends no index at all, and its index 6 switches to the shorter "A" request.
const ReadCase READ_CASES[] = {
    {5, 'P', 1, "#05PS", 5},    {5, 'P', 2, "#05PD", 5},      {5, 'P', 3, "#05PO", 5},
    {5, 'P', 4, "#05PF", 5},    {5, 'T', 1, "#05TS", 5},      {5, 'T', 2, "#05TD", 5},
    {5, 'T', 3, "#05TO", 5},    {5, 'T', 4, "#05TP", 5},      {5, 'I', 1, "#05I", 12},
    {5, 'I', 5, "#05I", 12},    {5, 'I', -16, "#05I", 12},    {5, 'I', 6, "#05A", 5},
    {5, 'A', 2, "#05DA2", 336}, {5, 'A', -16, "#05DA ", 336}, {99, 'T', 4, "#99TP", 5},
    {1, 'I', 3, "#01I", 12},
};

TEST(BuildReadCommand, EachGateKind) {
    for (const ReadCase& c : READ_CASES) {
        SCOPED_TRACE(c.bytes);
        Command command{};
        ASSERT_TRUE(BuildReadCommand(GateAddress{c.panel, c.type, c.index, 255, 16}, &command));
        EXPECT_EQ(std::string(command.bytes, command.length), c.bytes);
        EXPECT_EQ(command.reply_length, c.reply_length);
    }
}

TEST(BuildReadCommand, RefusesWhatParsingNeverGives) {
    const GateAddress refused[] = {{5, 'P', 0, 0, 0},    {5, 'P', 5, 0, 0}, {5, 'T', -16, 0, 0},
                                   {5, 'T', 1000, 0, 0}, {5, 'R', 0, 0, 0}, {5, 'S', 1, 0, 0},
                                   {5, 'X', 1, 0, 0},    {5, 0, 0, 0, 0}};
    for (const GateAddress& gate : refused) {
        Command command{};
        EXPECT_FALSE(BuildReadCommand(gate, &command)) << char(gate.type) << gate.index;
    }
}

// '0' + -48 is 0, so the sixth byte is a NUL. The expected string needs its explicit length of 6,
// since a plain literal would end before that byte.
TEST(BuildReadCommand, AnIndexByteOfZeroIsStillSent) {
    Command command{};
    ASSERT_TRUE(BuildReadCommand(GateAddress{5, 'A', -48, 255, 16}, &command));
    EXPECT_EQ(std::string(command.bytes, command.length), std::string("#05DA\0", 6));
}

TEST(BuildCommands, SetpointsAndStartStop) {
    const Command block = BuildSetpointCommand(7);
    EXPECT_EQ(std::string(block.bytes, block.length), "#07DS");
    EXPECT_EQ(block.reply_length, 336u);
    // The panel number goes out twice, before and after the letter.
    const Command start = BuildStartStopCommand(5, true);
    EXPECT_EQ(std::string(start.bytes, start.length), "#05R05");
    EXPECT_EQ(start.reply_length, 5u);
    const Command stop = BuildStartStopCommand(42, false);
    EXPECT_EQ(std::string(stop.bytes, stop.length), "#42S42");
}

}  // namespace
}  // namespace zorfr
