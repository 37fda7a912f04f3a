// Gate address parsing as the host sees it: GateDefinition records through ZorMain.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/driver_loader.h"
#include "tests/support/host_codes.h"
#include "tests/support/log_recorder.h"
#include "tests/support/raw_record.h"

namespace zorfr::test {
namespace {

using namespace layout;

// Passes gate addresses to the two parsing codes and checks the result, the words written back and
// the log. Parse marks the output words before each request, so the tables can state which words a
// rejected address still changes. The block code decodes in the same way and then admits only one
// combination of type, index and count.
constexpr int32_t PARSE_GATE = 2, PARSE_BLOCK = 3;
constexpr int32_t UNTOUCHED = 0x5A5A5A5A;  // what the host left in the gate words

struct Parsed {
    int32_t result;
    Raw<GATEDEF> record;
    std::vector<std::string> log;
};

// The count is set apart from the marked words, as it belongs to the host and must come back
// unchanged. The record keeps only a pointer to the caller's text, so tests should read nothing
// but the decoded words afterwards.
Parsed Parse(int32_t function, const std::string& address, int32_t count = 0) {
    Parsed p;
    p.record.PutPtr(DEF_ADDRESS, address.c_str());
    p.record.Put32(DEF_COUNT, count);
    for (size_t at = DEF_PANEL; at <= DEF_ATTR2; at += 4) {
        p.record.Put32(at, UNTOUCHED);
    }
    auto request = Request(nullptr, function, p.record.data());
    ClearLog();
    p.result = DriverEntry()(request.data());
    p.log = Logged();
    return p;
}

struct GateCase {
    const char* address;
    int32_t result;
    int32_t panel, type, index;  // UNTOUCHED where the parser must not write
    // Not the same as success: 12R1 is rejected after the attributes are written, while 01X1 is
    // rejected before anything is.
    bool attributes_written;
    // An address that is too long is quoted as given, such as 01p1abcde, but the panel 0 message
    // shows it in upper case, so 00p1 appears as 00P1.
    const char* message;  // nullptr: silent
};

constexpr int32_t U = UNTOUCHED;

// The index is the fourth character minus '0', so a blank gives 32 - 48 = -16, which types I, A
// and S accept and P and T do not. Words are written as decoding proceeds: 00P1 stores panel 0 and
// stops before the type. Eight characters are rejected silently; the ninth brings the message.
const GateCase GATE_CASES[] = {
    {"05t2", OK, 5, 'T', 2, true, nullptr},
    {"05T2", OK, 5, 'T', 2, true, nullptr},
    {"99T4", OK, 99, 'T', 4, true, nullptr},
    {"12R", OK, 12, 'R', U, true, nullptr},
    {"12r", OK, 12, 'R', U, true, nullptr},
    {"12R1", REJECTED, 12, 'R', U, true, nullptr},
    {"01I6", OK, 1, 'I', 6, true, nullptr},
    {"01I7", REJECTED, 1, 'I', 7, true, nullptr},
    {"01I ", OK, 1, 'I', -16, true, nullptr},
    {"01A4", OK, 1, 'A', 4, true, nullptr},
    {"01A5", REJECTED, 1, 'A', 5, true, nullptr},
    {"01A ", OK, 1, 'A', -16, true, nullptr},
    {"01P1", OK, 1, 'P', 1, true, nullptr},
    {"01P4", OK, 1, 'P', 4, true, nullptr},
    {"01P5", REJECTED, 1, 'P', 5, true, nullptr},
    {"01P ", REJECTED, 1, 'P', -16, true, nullptr},
    {"01T ", REJECTED, 1, 'T', -16, true, nullptr},
    {"01S9", OK, 1, 'S', 9, true, nullptr},
    {"01S ", OK, 1, 'S', -16, true, nullptr},
    {"01I", REJECTED, 1, 'I', U, true, nullptr},
    {"01", REJECTED, 1, 0, U, true, nullptr},
    {"00P1", REJECTED, 0, U, U, true, "DIVAV: Gate 00P1, Parse failed. Gate Address is 0"},
    {"00p1", REJECTED, 0, U, U, true, "DIVAV: Gate 00P1, Parse failed. Gate Address is 0"},
    {"1P12", REJECTED, U, U, U, false, nullptr},
    {"01P12", REJECTED, U, U, U, false, nullptr},
    {"01X1", REJECTED, U, U, U, false, nullptr},
    {"01T0", REJECTED, U, U, U, false, nullptr},
    {"01P1ABCD", REJECTED, U, U, U, false, nullptr},
    {"01P1ABCDE", REJECTED, U, U, U, false, "DIVAV: Gate Address String '01P1ABCDE' too long"},
    {"01p1abcde", REJECTED, U, U, U, false, "DIVAV: Gate Address String '01p1abcde' too long"},
    {"", REJECTED, U, 0, U, true, nullptr},
};

TEST(ParseGate, DecodesOrRejectsEachAddress) {
    for (const GateCase& c : GATE_CASES) {
        SCOPED_TRACE(std::string("address '") + c.address + "'");
        Parsed p = Parse(PARSE_GATE, c.address);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.record.Get32(DEF_PANEL), c.panel);
        EXPECT_EQ(p.record.Get32(DEF_TYPE), c.type);
        EXPECT_EQ(p.record.Get32(DEF_INDEX), c.index);
        EXPECT_EQ(p.record.Get32(DEF_ATTR1), c.attributes_written ? 255 : U);
        EXPECT_EQ(p.record.Get32(DEF_ATTR2), c.attributes_written ? 16 : U);
        EXPECT_EQ(p.record.Get32(DEF_COUNT), 0) << "count is the host's";
        if (c.message == nullptr) {
            // The streamed part is evaluated only when the check fails, so front() is not called
            // on an empty log.
            EXPECT_TRUE(p.log.empty()) << p.log.front();
        } else {
            EXPECT_EQ(p.log, std::vector<std::string>{c.message});
        }
    }
}

TEST(ParseGate, EmptyAddressKeepsTheHostsPanelAndIsRejected) {
    Parsed p = Parse(PARSE_GATE, "");
    EXPECT_EQ(p.result, REJECTED);
    EXPECT_EQ(p.record.Get32(DEF_PANEL), UNTOUCHED);
}

TEST(ParseGate, AddressOfAnyLengthIsSafe) {
    const std::string huge(100000, '7');
    Parsed p = Parse(PARSE_GATE, huge);
    EXPECT_EQ(p.result, REJECTED);
    ASSERT_EQ(p.log.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves open how much of the address is quoted.
    EXPECT_EQ(p.log[0].rfind("DIVAV: Gate Address String '7777", 0), 0u);
}

TEST(ParseGate, NullAddressIsRejectedSilently) {
    // No address is put in, so the test relies on a new record starting with a null pointer.
    Raw<GATEDEF> record;
    auto request = Request(nullptr, PARSE_GATE, record.data());
    ClearLog();
    EXPECT_EQ(DriverEntry()(request.data()), REJECTED);
    EXPECT_TRUE(Logged().empty());
}

struct BlockCase {
    const char* address;
    int32_t count;
    int32_t result;
};

// 01S9, 01S followed by a blank, 01P1 and 01R are all valid single gates, but a block must start
// at S1 and have a count of exactly 9. Both 8 and 10 are refused.
const BlockCase BLOCK_CASES[] = {
    {"01S1", 9, OK},        {"01s1", 9, OK},       {"42S1", 9, OK},       {"01S1", 8, REJECTED},
    {"01S1", 10, REJECTED}, {"01S1", 0, REJECTED}, {"01S9", 9, REJECTED}, {"01S ", 9, REJECTED},
    {"01P1", 9, REJECTED},  {"01R", 9, REJECTED},  {"01X1", 9, REJECTED},
};

TEST(ParseBlock, AdmitsOnlyTheSetPointBlockOfNine) {
    for (const BlockCase& c : BLOCK_CASES) {
        SCOPED_TRACE(std::string("address '") + c.address + "' count " + std::to_string(c.count));
        Parsed p = Parse(PARSE_BLOCK, c.address, c.count);
        EXPECT_EQ(p.result, c.result);
        // Refusals that concern only the block rule are silent too; the messages checked in the
        // next test come from the address parsing.
        EXPECT_TRUE(p.log.empty());
    }
}

TEST(ParseBlock, ParsingFailuresKeepTheirMessages) {
    EXPECT_EQ(Parse(PARSE_BLOCK, "00S1", 9).log,
              std::vector<std::string>{"DIVAV: Gate 00S1, Parse failed. Gate Address is 0"});
    EXPECT_EQ(Parse(PARSE_BLOCK, "01S1XXXXX", 9).log,
              std::vector<std::string>{"DIVAV: Gate Address String '01S1XXXXX' too long"});
}

TEST(ParseBlock, WritesTheDecodedWordsLikeParseGate) {
    // Lower case on purpose: the type word must come back as capital S, as it does for a single
    // gate.
    Parsed p = Parse(PARSE_BLOCK, "07s1", 9);
    EXPECT_EQ(p.record.Get32(DEF_PANEL), 7);
    EXPECT_EQ(p.record.Get32(DEF_TYPE), 'S');
    EXPECT_EQ(p.record.Get32(DEF_INDEX), 1);
    EXPECT_EQ(p.record.Get32(DEF_ATTR1), 255);
    EXPECT_EQ(p.record.Get32(DEF_ATTR2), 16);
}

}  // namespace
}  // namespace zorfr::test
