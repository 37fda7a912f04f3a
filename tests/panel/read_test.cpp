// FN_READ on a scripted panel.
#include <algorithm>
#include <string>

#include "tests/panel/panel_fixture.h"
#include "tests/support/panel_screen.h"

namespace zorfr::test {
namespace {

// Runs FN_READ requests through Dispatch against a scripted panel and checks the bytes written,
// the value stored, the result code and the log. Each test scripts the answers with Answer, then
// calls Gate, which parses the address unless the test hands over its own words. Tests that expect
// no value preset the buffer and check that it is unchanged. Together they cover good replies,
// retries after silence or short replies, and requests refused before anything is written.
struct ReadCase {
    const char* gate;
    const char* command;
    std::string reply;
    int16_t value;
};

// Stars at positions 0, 2 and 4 clear those bits and leave 1, 3 and 5 set, which is the 0x2A
// expected of gate 05A2.
const std::string SCREEN_2A = [] {
    std::string s(panel_screen::BYTES, '-');
    for (size_t k : {0, 2, 4})
        s.replace(panel_screen::AnnunciatorAt(k), 3, "***");
    return s;
}();

const ReadCase READ_CASES[] = {
    {"05P2", "#05PD", " 123x", 123},        {"05P1", "#05PS", "-012\r", -12},
    {"05T1", "#05TS", "-012\r", -12},       {"05T4", "#05TP", "180\r\n", 180},
    {"05I1", "#05I", "090RRRN340\r\n", 90}, {"05I4", "#05I", "090RRRN340\r\n", 3},
    {"05I3", "#05I", "090RDRN340\r\n", 2},  {"05I6", "#05A", "085\r\n", 85},
    {"05A2", "#05DA2", SCREEN_2A, 0x2A},    {"05a4", "#05DA4", std::string(336, '-'), 3},
};

class ReadTest : public PanelTest {};

TEST_F(ReadTest, SendsTheGatesCommandAndStoresItsValue) {
    for (const ReadCase& c : READ_CASES) {
        SCOPED_TRACE(c.gate);
        // The answer serves one use only, because three rows send "#05I" with differing replies;
        // an answer left standing could be given to a later row.
        Answer(c.command, {c.reply}, 1);
        ValueBuffer value;
        // The fake keeps its writes across rows, so the count is taken anew before each request.
        const size_t writes = fake.Writes().size();
        EXPECT_EQ(Gate(FN_READ, c.gate, value), RESULT_OK);
        ASSERT_EQ(fake.Writes().size(), writes + 1);
        EXPECT_EQ(fake.Writes().back(), c.command);
        EXPECT_EQ(fake.Calls("ReadFile").back().size, c.reply.size()) << "reads exactly the reply's length";
        EXPECT_EQ(value.Single(), c.value);
        EXPECT_TRUE(value.HostBytesIntact());
        EXPECT_TRUE(value.GuardsIntact());
        EXPECT_TRUE(Logged().empty());
    }
}

TEST_F(ReadTest, UnexpectedContentKeepsTheValueAndSucceeds) {
    Answer("#05I", {"090RRXN340\r\n"});
    ValueBuffer value;
    // The preset differs from every value a status letter can give, so an unwanted store would
    // show.
    value.SetSingle(4321);
    EXPECT_EQ(Gate(FN_READ, "05I4", value), RESULT_OK);
    EXPECT_EQ(value.Single(), 4321);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ReadTest, BlankIndexReadsTheStatusAndKeepsTheValue) {
    Answer("#05I", {"090RRRN340\r\n"});
    ValueBuffer value;
    value.SetSingle(55);
    EXPECT_EQ(Gate(FN_READ, "05I ", value), RESULT_OK);
    EXPECT_EQ(fake.Writes().back(), "#05I");
    EXPECT_EQ(value.Single(), 55);
}

TEST_F(ReadTest, PausesTwentyMillisecondsBeforeTheFirstAttemptOnly) {
    // The first attempt gets nothing and the second gets a full reply, so one request covers both
    // a first try and a retry.
    Answer("#05TS", {}, 1);
    Answer("#05TS", {"042\r\n"});
    ValueBuffer value;
    const size_t before = fake.Calls().size();
    EXPECT_EQ(Gate(FN_READ, "05T1", value), RESULT_OK);
    // Only the calls made by this request are kept, which leaves out those from opening the port.
    const std::vector<Call> calls(fake.Calls().begin() + static_cast<long>(before), fake.Calls().end());
    const auto first_on_line = std::find_if(calls.begin(), calls.end(), [](const Call& c) {
        return c.name == "ClearCommError" || c.name == "WriteFile";
    });
    const auto last_wait = std::find_if(calls.rbegin(), calls.rend(), [](const Call& c) {
        return c.name == "WaitForSingleObject" || c.name == "Sleep";
    });
    // Without this check a missing wait would give an index of -1 below, and the comparison would
    // pass for the wrong reason.
    ASSERT_NE(last_wait, calls.rend());
    // Turns the reverse iterator into a forward index: with five calls and the last wait at index
    // 1, rend() - last_wait is 2, and less 1 gives 1.
    EXPECT_LT(calls.rend() - last_wait - 1, first_on_line - calls.begin())
        << "every wait comes before the line";
    // A second pause before the retry would make this 40.
    EXPECT_EQ(PausedMs(), 20u);
}

TEST_F(ReadTest, AReplyOnTheThirdAttemptSucceedsSilently) {
    Answer("#05PD", {}, 2);
    Answer("#05PD", {"077\r\n"});
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ, "05P2", value), RESULT_OK);
    EXPECT_EQ(fake.Writes(), (Lines{"#05PD", "#05PD", "#05PD"}));
    EXPECT_EQ(value.Single(), 77);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ReadTest, ShortRepliesAreRetriedAndNeverStored) {
    // Two bytes are fewer than the five a pressure reply needs. Three such replies use up all but
    // the last of the four attempts, so the good one arrives just in time.
    Answer("#05PD", {"07"}, 3);
    Answer("#05PD", {"088\r\n"});
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ, "05P2", value), RESULT_OK);
    EXPECT_EQ(value.Single(), 88);
    EXPECT_EQ(fake.Writes().size(), 4u);
}

TEST_F(ReadTest, ASilentPanelFailsAfterFourAttempts) {
    // No answer is scripted here, so every attempt ends without a reply.
    ValueBuffer value;
    value.SetSingle(99);
    EXPECT_EQ(Gate(FN_READ, "05t2", value), RESULT_FAILED);
    EXPECT_EQ(fake.Writes(), (Lines{"#05TD", "#05TD", "#05TD", "#05TD"}));
    EXPECT_EQ(value.Single(), 99);
    EXPECT_EQ(Logged(), Lines{"DIVAV: Read Failed. GAS = 05T2 rc = 2"});
}

TEST_F(ReadTest, StaleInputIsDiscardedBeforeTheCommand) {
    // If these bytes were still waiting when the reply is read, the gate would get 123 instead of
    // 34.
    fake.Arrive("123\r\n");  // a late answer to an earlier request
    Answer("#05PS", {"034\r\n"});
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ, "05P1", value), RESULT_OK);
    EXPECT_EQ(value.Single(), 34);
}

TEST_F(ReadTest, StartStopAndSetPointGatesAreRefusedWithoutAByteOnTheLine) {
    struct Case {
        const char* gate;
        const char* reason;
        const char* gas;
    };
    const Case cases[] = {{"05R", "DIVAV: No Single read for Start/Stop gates", "05R"},
                          {"05s1", "DIVAV: No Single read for Set Points", "05S1"}};
    for (const Case& c : cases) {
        ClearLog();
        ValueBuffer value;
        EXPECT_EQ(Gate(FN_READ, c.gate, value), RESULT_REJECTED);
        // The specific reason is logged before the general failure line, and rc = 1 marks a
        // refusal, where a silent panel gives rc = 2.
        EXPECT_EQ(Logged(), (Lines{c.reason, std::string("DIVAV: Read Failed. GAS = ") + c.gas + " rc = 1"}));
        EXPECT_TRUE(value.GuardsIntact());
    }
    EXPECT_TRUE(fake.Writes().empty());
}

TEST_F(ReadTest, WordsParsingNeverGivesAreRefusedWithoutAByteOnTheLine) {
    const GateAddress odd[] = {
        {5, 'X', 1, 255, 16}, {5, 'P', 9, 255, 16}, {5, 'T', -16, 255, 16}, {5, 0, 0, 0, 0}};
    for (const GateAddress& words : odd) {
        ClearLog();
        ValueBuffer value;
        // This overload passes the words as they are, without parsing; the address text serves
        // only for the message.
        EXPECT_EQ(Gate(FN_READ, "05P9", words, value), RESULT_REJECTED);
        EXPECT_EQ(Logged(), Lines{"DIVAV: Read Failed. GAS = 05P9 rc = 1"});
    }
    EXPECT_TRUE(fake.Writes().empty());
}

TEST_F(ReadTest, AnAddressOfAnyLengthIsSafeInMessages) {
    const std::string address = "05p1" + std::string(5000, 'x');
    ValueBuffer value;
    EXPECT_EQ(Gate(FN_READ, address, Parsed("05P1"), value), RESULT_FAILED);
    ASSERT_EQ(Logged().size(), 1u);
    // The message keeps 63 characters of the address, in upper case: "05P1" and 59 of the 5000
    // letters. The code is 2 because the words are valid and the request fails only for lack of an
    // answer.
    EXPECT_EQ(Logged()[0], "DIVAV: Read Failed. GAS = 05P1" + std::string(59, 'X') + " rc = 2");
}

TEST_F(ReadTest, ANullValueBufferIsRefused) {
    // The request is built by hand because Gate always supplies a buffer; here the value pointer
    // stays null from the empty initialiser.
    GateAccess access{};
    access.address = "05P1";
    access.gate = Parsed("05P1");
    DriverRequest request{&context, FN_READ, 0, 0, &access};
    EXPECT_EQ(Dispatch(&request), RESULT_REJECTED);
    EXPECT_TRUE(fake.Writes().empty());
}

}  // namespace
}  // namespace zorfr::test
