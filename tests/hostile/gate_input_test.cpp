// Gate requests with words parsing never gives, missing pointers, and addresses thousands of characters
// long. Each has a defined result and message; only what is listed reaches the line.
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "tests/support/driver_host.h"
#include "tests/support/line_peer.h"
#include "tests/support/lines.h"

namespace zorfr::test {
namespace {

// The gate messages; %s is the GAS, the address upper-cased.
constexpr char READ_REFUSED[] = "DIVAV: Read Failed. GAS = %s rc = 1";
constexpr char READ_SILENCE[] = "DIVAV: Read Failed. GAS = %s rc = 2";
constexpr char NO_START_STOP_READ[] = "DIVAV: No Single read for Start/Stop gates";
constexpr char BLOCK_REFUSED[] = "DIVAV: BlockRead only for Set Points! GAS = %s";
constexpr char BLOCK_INVALID[] = "DIVAV: Block Read Failed. GAS = %s rc = 1";
constexpr char BLOCK_SILENCE[] = "DIVAV: Block Read Failed. GAS = %s rc = 2";
constexpr char WRITE_REFUSED[] = "DIVAV: Wrong Value/Gate Type. Write failed. GAS=%s";
constexpr char WRITE_SILENCE[] = "DIVAV: Write failed. GAS=%s rc = 2";
constexpr char BLOCK_WRITE[] = "DIVAV: Block Write nor supported. GAS=%s";

constexpr size_t LONGEST_QUOTE = 63;  // the most of an address any message quotes

std::string Upper(std::string text) {
    for (char& c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

std::string Fill(const std::string& format, const std::string& quote) {
    std::string text = format;
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, quote);
}

// The messages a request on `address` logs; a null address is quoted as empty.
Lines Messages(const std::vector<const char*>& formats, const char* address) {
    const std::string gas = Upper(address != nullptr ? std::string(address).substr(0, LONGEST_QUOTE) : "");
    Lines out;
    for (const char* format : formats) {
        out.push_back(Fill(format, gas));
    }
    return out;
}

size_t ValueSize(int32_t function) {
    return function == READ_BLOCK ? 18 : 4;
}

struct GateRequest {
    GateRequest(int32_t function, const char* address, GateWords gate, int word);
    Records records() { return {&access, &value, &text}; }

    Guarded text, value, access;
};

constexpr int NO_VALUE = -1;  // the record's value pointer is null

GateRequest::GateRequest(int32_t function, const char* address, GateWords gate, int word)
    : text(Text(address != nullptr ? address : "")),
      value(ValueRecord(ValueSize(function), static_cast<uint16_t>(word))),
      access(AccessRecord(address != nullptr ? &text : nullptr, gate, word == NO_VALUE ? nullptr : &value)) {}

// ---- Gate words, values and pointers, on a line ------------------------------------------------------

constexpr int32_t REPLY_TICKS = 2;  // silent replies cost 20 ms each

std::string Times4(const std::string& command) {
    return command + command + command + command;
}

struct GateRow {
    int32_t function;
    const char* address;  // nullptr: the record's address pointer is null
    GateWords gate;
    int value;  // the word at byte 2, or NO_VALUE
    int32_t result;
    std::vector<const char*> log;
    std::string sent;  // what reaches the line over all attempts
};

const GateRow GATE_ROWS[] = {
    // Type words that are not gates (lower case, or a gate letter plus 256).
    {READ, "05X1", {5, 'X', 1}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05p1", {5, 'p', 1}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05P1", {5, 'P' + 256, 1}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ_BLOCK, "05X1", {5, 'X', 1}, 0, REJECTED, {BLOCK_REFUSED}, ""},
    {WRITE, "05X1", {5, 'X', 1}, 1, REJECTED, {WRITE_REFUSED}, ""},
    {WRITE, "05r", {5, 'r', 0}, 1, REJECTED, {WRITE_REFUSED}, ""},
    // P and T indices outside 1-4 have no command: refused before the line.
    {READ, "05P0", {5, 'P', 0}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05P9", {5, 'P', 9}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05P ", {5, 'P', -16}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05T0", {5, 'T', 0}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05T9", {5, 'T', 9}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05T1", {5, 'T', INT_MIN}, 0, REJECTED, {READ_REFUSED}, ""},
    // Other indices go out as the command rules give them: I outside 1-6 reads the status, A sends the digit,
    // and the block does not look at its index.
    {READ, "05I9", {5, 'I', 9}, 0, FAILED, {READ_SILENCE}, Times4("#05I")},
    {READ, "05I1", {5, 'I', INT_MIN}, 0, FAILED, {READ_SILENCE}, Times4("#05I")},
    {READ, "05A9", {5, 'A', 9}, 0, FAILED, {READ_SILENCE}, Times4("#05DA9")},
    {READ_BLOCK, "05S9", {5, 'S', 9}, 0, FAILED, {BLOCK_SILENCE}, Times4("#05DS")},
    // Panels outside 1-99 have no two-digit number: refused before the line, a start or stop above all.
    {READ, "00P1", {0, 'P', 1}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "150P1", {150, 'P', 1}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ, "05P1", {-5, 'P', 1}, 0, REJECTED, {READ_REFUSED}, ""},
    {READ_BLOCK, "150S1", {150, 'S', 1}, 0, REJECTED, {BLOCK_INVALID}, ""},
    {WRITE, "00R", {0, 'R', 0}, 1, REJECTED, {WRITE_REFUSED}, ""},
    {WRITE, "150R", {150, 'R', 0}, 0, REJECTED, {WRITE_REFUSED}, ""},
    // Only 0 or 1 at byte 2 makes a command, whatever the host keeps in bytes 0-1 (here 0x5A5A).
    {WRITE, "05R", {5, 'R', 0}, 1, FAILED, {WRITE_SILENCE}, Times4("#05R05")},
    {WRITE, "05R", {5, 'R', 0}, 2, REJECTED, {WRITE_REFUSED}, ""},
    {WRITE, "05R", {5, 'R', 0}, 256, REJECTED, {WRITE_REFUSED}, ""},
    {WRITE, "05R", {5, 'R', 0}, 65535, REJECTED, {WRITE_REFUSED}, ""},
    // Null pointers inside a gate record.
    {READ, "05T2", {5, 'T', 2}, NO_VALUE, REJECTED, {READ_REFUSED}, ""},
    {READ_BLOCK, "05S1", {5, 'S', 1}, NO_VALUE, REJECTED, {BLOCK_INVALID}, ""},
    {WRITE, "05R", {5, 'R', 0}, NO_VALUE, REJECTED, {WRITE_REFUSED}, ""},
    {READ, nullptr, {5, 'T', 2}, 0, FAILED, {READ_SILENCE}, Times4("#05TD")},
    {READ_BLOCK, nullptr, {5, 'S', 1}, 0, FAILED, {BLOCK_SILENCE}, Times4("#05DS")},
    {WRITE, nullptr, {5, 'R', 0}, 0, FAILED, {WRITE_SILENCE}, Times4("#05S05")},
    {WRITE_BLOCK, nullptr, {5, 'S', 1}, 0, REJECTED, {BLOCK_WRITE}, ""},
};

class GateInput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LinesAreUp(1));
        ASSERT_TRUE(peer.IsOpen());
        host.MustOpen(LineVariable(1, "COM"), REPLY_TICKS, {9600});
    }

    DriverHost host;
    LinePeer peer{1};
};

TEST_F(GateInput, WordsParsingNeverGivesHaveADefinedAnswer) {
    for (const GateRow& row : GATE_ROWS) {
        SCOPED_TRACE(testing::Message()
                     << "function " << row.function << " on '" << (row.address ? row.address : "(null)")
                     << "', words " << row.gate.panel << " " << row.gate.type << " " << row.gate.index
                     << ", value " << row.value);
        GateRequest request(row.function, row.address, row.gate, row.value);
        const Outcome got = host.Run(row.function, request.records());

        EXPECT_EQ(got.result, row.result);
        EXPECT_EQ(got.log, Messages(row.log, row.address));
        EXPECT_EQ(peer.Collect(), row.sent);
    }
}

TEST_F(GateInput, AClosedConnectionFailsWithoutALine) {
    ASSERT_EQ(host.Run(DISCONNECT, {}).result, OK);
    const GateRow rows[] = {
        {READ, "05T2", {5, 'T', 2}, 0, FAILED, {READ_SILENCE}, ""},
        {READ_BLOCK, "05S1", {5, 'S', 1}, 0, FAILED, {BLOCK_SILENCE}, ""},
        {WRITE, "05R", {5, 'R', 0}, 1, FAILED, {WRITE_SILENCE}, ""},
    };
    for (const GateRow& row : rows) {
        SCOPED_TRACE(row.address);
        GateRequest request(row.function, row.address, row.gate, row.value);
        const Outcome got = host.Run(row.function, request.records());
        EXPECT_EQ(got.result, row.result);
        EXPECT_EQ(got.log, Messages(row.log, row.address));
    }
    EXPECT_EQ(peer.Collect(), "");
}

// With the test answering as the panel, values are written: each in its own bytes, and nothing past them.
struct AnsweredRow {
    int32_t function;
    const char* address;
    GateWords gate;
    std::string command;
    std::string reply;
    std::vector<int16_t> values;  // from byte 2 for a single gate, from byte 0 for the block
};

const std::string NINES(336, '9');  // every field converts at its full width; no "***" anywhere

const AnsweredRow ANSWERED_ROWS[] = {
    {READ, "05P1", {5, 'P', 1}, "#05PS", "9999\r", {9999}},
    {READ, "05I1", {5, 'I', 1}, "#05I", "999RRRN340\r\n", {999}},
    {READ, "05A2", {5, 'A', 2}, "#05DA2", NINES, {0x3F}},
    {READ_BLOCK, "05S1", {5, 'S', 1}, "#05DS", NINES, {999, 999, 999, 9999, 9999, 999, 999, 999, 99}},
};

TEST_F(GateInput, AnsweredReadsWriteOnlyTheirValueBytes) {
    // A reply from a thread needs more than 20 ms. The port is let go first: Windows refuses to open a port
    // in use.
    ASSERT_EQ(host.Disconnect(), OK);
    host.MustOpen(LineVariable(1, "COM"), 100, {19200});
    for (const AnsweredRow& row : ANSWERED_ROWS) {
        SCOPED_TRACE(row.address);
        GateRequest request(row.function, row.address, row.gate, 0);
        std::string command;
        std::thread panel([&] { command = peer.Answer(row.command.size(), row.reply); });
        const Outcome got = host.Run(row.function, request.records());
        panel.join();

        EXPECT_EQ(command, row.command);
        EXPECT_EQ(got.result, OK);
        EXPECT_EQ(got.log, Lines{});
        const size_t first = row.function == READ ? 2 : 0;
        for (size_t k = 0; k < row.values.size(); ++k) {
            EXPECT_EQ(static_cast<int16_t>(request.value.Get16(first + 2 * k)), row.values[k])
                << "value " << k;
        }
    }
}

// ---- Addresses of any length, on the null device ------------------------------------------------------

// Starts like a gate, then letters of both cases, so the quote shows both where it is cut and its case.
std::string LongAddress(size_t length) {
    std::string text = "05t2";
    for (size_t i = 0; text.size() < length; ++i) {
        text += static_cast<char>((i % 2 ? 'a' : 'A') + i % 26);
    }
    return text;
}

// Each is asked with the long address under test in place of the row's own.
const GateRow LONG_ROWS[] = {
    {READ, "", {5, 'T', 2}, 0, FAILED, {READ_SILENCE}, ""},
    {READ, "", {5, 'R', 0}, 0, REJECTED, {NO_START_STOP_READ, READ_REFUSED}, ""},
    {READ_BLOCK, "", {5, 'S', 1}, 0, FAILED, {BLOCK_SILENCE}, ""},
    {READ_BLOCK, "", {5, 'P', 1}, 0, REJECTED, {BLOCK_REFUSED}, ""},
    {WRITE, "", {5, 'R', 0}, 1, FAILED, {WRITE_SILENCE}, ""},
    {WRITE, "", {5, 'R', 0}, 2, REJECTED, {WRITE_REFUSED}, ""},
    {WRITE_BLOCK, "", {5, 'S', 1}, 0, REJECTED, {BLOCK_WRITE}, ""},
};

const size_t LONG_LENGTHS[] = {LONGEST_QUOTE, LONGEST_QUOTE + 1, 5000, 100000};

TEST(LongAddresses, GateMessagesQuoteAtMostTheirBound) {
    DriverHost host;
    host.MustOpen("NUL", REPLY_TICKS);
    for (size_t length : LONG_LENGTHS) {
        const std::string address = LongAddress(length);
        for (const GateRow& row : LONG_ROWS) {
            SCOPED_TRACE(testing::Message() << "function " << row.function << ", type " << char(row.gate.type)
                                            << ", " << length << " characters");
            GateRequest request(row.function, address.c_str(), row.gate, row.value);
            const Outcome got = host.Run(row.function, request.records());

            EXPECT_EQ(got.result, row.result);
            EXPECT_EQ(got.log, Messages(row.log, address.c_str()));
        }
    }
}

// Parsing quotes the address as the host passed it; a long one only as far as the gate messages would.
TEST(LongAddresses, ParsingQuotesAtMostTheSameBound) {
    DriverHost host;
    for (size_t length : LONG_LENGTHS) {
        for (const int32_t function : {PARSE_GATE, PARSE_BLOCK}) {
            SCOPED_TRACE(testing::Message() << "function " << function << ", " << length << " characters");
            const std::string address = LongAddress(length);
            Guarded text = Text(address);
            Guarded definition = DefinitionRecord(&text, 9);
            const Outcome got = host.RunWithoutContext(function, {&definition, nullptr, &text});

            EXPECT_EQ(got.result, REJECTED);
            EXPECT_EQ(got.log, Lines{Fill("DIVAV: Gate Address String '%s' too long",
                                          address.substr(0, LONGEST_QUOTE))});
        }
    }
}

}  // namespace
}  // namespace zorfr::test
