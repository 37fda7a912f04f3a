// Requests answered from the cache: which get data and which an exception, and what the data says.
#include "tools/gateway/core/modbus_request.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/gateway/fakes.h"
#include "tools/gateway/core/cache.h"

namespace zorfr::gateway::test {
namespace {

// Modbus exception codes start at 1, so 0 cannot be mistaken for one.
constexpr uint8_t NONE = 0;  // no exception: data

// Gives the gate's index, which for the gates before the set points is also the address of its
// value. The name must be one that FindGate knows, as the result is dereferenced unchecked.
uint16_t Gate(const char* name) {
    return static_cast<uint16_t>(*FindGate(name));
}

// Panel 5 starts with a good reading of each gate but P1 and is the one panel that allows writes.
// Panel 6 is served but has never been read. The clock stands still until a test moves it.
class Requests : public ::testing::Test {
  protected:
    Requests() : cache(clock.Function(), {5, 6}, AllGates(), {5}) {
        cache.SetLineOpen(true);
        for (std::size_t k = 0; k < PanelGates().size(); ++k) {
            if (PanelGates()[k].name != "P1") {  // never read good
                // Each gate gets a different number, so a value served from the wrong address
                // shows up.
                cache.Store(5, k, {Status::GOOD, {static_cast<int16_t>(10 + k)}, "", false, false});
            }
        }
        Good(5, "I1", {90});
        Good(5, "I3", {1});
        Good(5, "T1", {-15});
        Good(5, "A1", {58});  // positions 1 and 3 active (their bits clear)
        Good(5, "S1", {120, 2, 3, 4, 5, 6, 7, 8, 45});
    }
    static std::vector<std::size_t> AllGates() {
        std::vector<std::size_t> all;
        for (std::size_t k = 0; k < PanelGates().size(); ++k) {
            all.push_back(k);
        }
        return all;
    }
    // Fills the front of the reading's fixed array and leaves the rest zero. The list must not be
    // longer than that array.
    void Good(int panel, const char* gate, std::vector<int16_t> values) {
        Reading r{Status::GOOD, {}, "", false, false};
        std::copy(values.begin(), values.end(), r.values.begin());
        cache.Store(panel, Gate(gate), r);
    }
    Answer Ask(uint8_t unit, const std::vector<uint8_t>& pdu) {
        return Handle(Request(unit, pdu), cache, settings);
    }
    std::vector<uint16_t> Registers(uint8_t unit, uint16_t start, uint16_t count, uint8_t function = 4) {
        const Answer a = Ask(unit, ReadPdu(function, start, count));
        // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(a.kind, Answer::Kind::REGISTERS) << a.why;
        return a.registers;
    }

    // Must stand before the cache, which is built with the clock's function.
    FakeClock clock;
    Cache cache;
    // Values older than 30000 ms are no longer served. Handle receives the settings with each
    // call, so a test may change them between two requests.
    ServeSettings settings{30000, WordOrder::HIGH_FIRST, "1.2.3"};
};

struct Case {
    // Names the row in the failure message.
    const char* what;
    uint8_t unit;
    std::vector<uint8_t> pdu;
    uint8_t exception;
};

TEST_F(Requests, AnswerOrException) {
    // Many rows sit in pairs around a limit: 64 is the last of 65 input registers, and 126
    // registers or 2001 bits are one more than a request may ask for. P1 is at address 6, so
    // reading 0 to 5 works and 0 to 6 fails: one value never read refuses the whole range. The
    // statuses and ages behind it can be read regardless.
    const std::vector<Case> cases = {
        {"a panel not served", 9, ReadPdu(4, 0, 1), PATH_UNAVAILABLE},
        {"a unit past the panels", 100, ReadPdu(4, 0, 1), PATH_UNAVAILABLE},
        {"a function not served", 5, {0x10, 0, 0, 0, 1, 2, 0, 0}, ILLEGAL_FUNCTION},
        {"a set-point write", 5, {0x06, 0, 0, 0, 1}, ILLEGAL_FUNCTION},
        {"no registers", 5, ReadPdu(4, 0, 0), ILLEGAL_VALUE},
        {"126 registers", 5, ReadPdu(4, 0, 126), ILLEGAL_VALUE},
        {"2001 bits", 5, ReadPdu(2, 0, 2001), ILLEGAL_VALUE},
        {"a read one byte short", 5, {4, 0, 0, 0}, ILLEGAL_VALUE},
        {"an empty request", 5, {}, ILLEGAL_VALUE},
        {"the last input register", 5, ReadPdu(4, 64, 1), NONE},
        {"past the last input register", 5, ReadPdu(4, 60, 10), ILLEGAL_ADDRESS},
        {"the values up to one never read", 5, ReadPdu(4, 0, 6), NONE},
        {"a value never read", 5, ReadPdu(4, 0, 7), TARGET_FAILED},
        {"the values after it and every status and age", 5, ReadPdu(4, 7, 58), NONE},
        {"the set points as holding registers", 5, ReadPdu(3, 0, 9), NONE},
        {"past the holding registers", 5, ReadPdu(3, 0, 10), ILLEGAL_ADDRESS},
        {"every annunciator", 5, ReadPdu(2, 0, 20), NONE},
        {"past the annunciators", 5, ReadPdu(2, 19, 2), ILLEGAL_ADDRESS},
        {"the start/stop coil", 5, ReadPdu(1, 0, 1), NONE},
        {"a panel without a good reading", 6, ReadPdu(4, 0, 1), TARGET_FAILED},
        {"the gateway's block", 0, ReadPdu(4, 0, 110), NONE},
        {"the gateway's block as 255", 255, ReadPdu(4, 0, 110), NONE},
        {"past the gateway's block", 0, ReadPdu(4, 101, 10), ILLEGAL_ADDRESS},
        {"coils of the gateway", 0, ReadPdu(1, 0, 1), ILLEGAL_FUNCTION},
        {"a start", 5, {5, 0, 0, 0xFF, 0}, NONE},
        {"a stop", 5, {5, 0, 0, 0, 0}, NONE},
        {"a coil that is not there", 5, {5, 0, 1, 0xFF, 0}, ILLEGAL_ADDRESS},
        {"a coil value neither on nor off", 5, {5, 0, 0, 0x12, 0x34}, ILLEGAL_VALUE},
        {"a start where writes are not allowed", 6, {5, 0, 0, 0xFF, 0}, ILLEGAL_FUNCTION},
        {"a coil write to the gateway", 0, {5, 0, 0, 0xFF, 0}, ILLEGAL_FUNCTION},
        {"device identification", 5, {0x2B, 0x0E, 1, 0}, NONE},
        {"device identification of the gateway", 0, {0x2B, 0x0E, 1, 0}, NONE},
        {"device identification code 0", 5, {0x2B, 0x0E, 0, 0}, ILLEGAL_VALUE},
        {"one object that is not there", 5, {0x2B, 0x0E, 4, 3}, ILLEGAL_ADDRESS},
        {"another MEI type", 5, {0x2B, 0x0D, 1, 0}, ILLEGAL_FUNCTION},
    };
    for (const Case& c : cases) {
        const Answer a = Ask(c.unit, c.pdu);
        // Data comes in several kinds, such as registers, bits or a ready PDU, so a row without an
        // exception only checks that it is none.
        if (c.exception == NONE) {
            EXPECT_NE(a.kind, Answer::Kind::EXCEPTION)
                << c.what << ": " << ExceptionName(a.exception) << ", " << a.why;
        } else {
            EXPECT_EQ(a.kind, Answer::Kind::EXCEPTION) << c.what;
            EXPECT_EQ(a.exception, c.exception) << c.what << ": " << a.why;
            // Each refusal must carry a reason in words beside its code.
            EXPECT_FALSE(a.why.empty()) << c.what;
        }
    }
}

TEST_F(Requests, ValuesAreTheLastGoodReadings) {
    Good(5, "P1", {0});
    // The failure changes the status but must not wipe the good 0 stored just before.
    cache.Store(5, Gate("P1"), {Status::FAILED, {}, "no answer (4 tries)", true, false});
    // The block is laid out as values at 0 to 26, statuses from 27 and ages from 46. The last two
    // have one word for each gate, so the gate's index is the offset in both.
    const std::vector<uint16_t> words = Registers(5, 0, 65);
    EXPECT_EQ(words[Gate("I1")], 90);
    EXPECT_EQ(words[Gate("T1")], 0xFFF1);  // -15, two's complement
    EXPECT_EQ(words[18], 120);             // set point 1
    EXPECT_EQ(words[26], 45);              // set point 9
    EXPECT_EQ(words[27 + Gate("I1")], static_cast<uint16_t>(Status::GOOD));
    EXPECT_EQ(words[27 + Gate("P1")], static_cast<uint16_t>(Status::FAILED));
    // The clock has not moved since the good reading, so its age is 0 although the latest try
    // failed.
    EXPECT_EQ(words[46 + Gate("P1")], 0);
    // The same nine set points that stand at 18 to 26 among the input registers start at 0 here.
    EXPECT_EQ(Registers(5, 0, 9, 3), std::vector<uint16_t>({120, 2, 3, 4, 5, 6, 7, 8, 45}));

    // A suspect reading keeps the good value, says suspect, and the value ages.
    clock.now += 7000;
    cache.Store(5, Gate("I1"), {Status::SUSPECT, {55}, "junk before the reply (3 bytes)", false, false});
    const std::vector<uint16_t> later = Registers(5, 0, 65);
    EXPECT_EQ(later[Gate("I1")], 90);
    EXPECT_EQ(later[27 + Gate("I1")], static_cast<uint16_t>(Status::SUSPECT));
    // 7000 ms give 7 seconds, counted from the last good reading. Had the suspect one renewed the
    // time, this would be 0.
    EXPECT_EQ(later[46 + Gate("I1")], 7);
}

TEST_F(Requests, AStatusTellsOfAValueNeverRead) {
    // Asking for the status alone works where asking for the value is refused, so a client can
    // find out why it gets no data.
    EXPECT_EQ(Registers(5, static_cast<uint16_t>(27 + Gate("P1")), 1),
              std::vector<uint16_t>({static_cast<uint16_t>(Status::NOT_READ)}));
    EXPECT_EQ(Registers(5, static_cast<uint16_t>(46 + Gate("P1")), 1),
              std::vector<uint16_t>({65535}));  // no good reading: no age
    const Answer value = Ask(5, ReadPdu(4, Gate("P1"), 1));
    EXPECT_EQ(value.exception, TARGET_FAILED);
    EXPECT_EQ(value.why, "no good reading of 05P1 yet");
}

TEST_F(Requests, AValueTooOldIsNotServedWhileOthersAre) {
    // I1 to I3 are read again at 20 s and the other gates are not. After the second step the first
    // three are 10001 ms old and I4 is 30001 ms old, just over the limit.
    clock.now += 20000;
    for (const char* gate : {"I1", "I2", "I3"}) {
        Good(5, gate, {1});
    }
    clock.now += 10001;
    EXPECT_EQ(Ask(5, ReadPdu(4, 0, 3)).kind, Answer::Kind::REGISTERS);
    // The fourth register is I4, and its age alone refuses the whole range.
    const Answer old = Ask(5, ReadPdu(4, 0, 4));
    EXPECT_EQ(old.exception, TARGET_FAILED);
    // The age of 30001 ms is given in whole seconds.
    EXPECT_EQ(old.why, "no good reading of 05I4 for 30 s");
}

// A round longer than the staleness limit (a line full of panels), or a gate read every N rounds, would
// make values stale between two readings of them: the limit is then twice the time between two readings.
TEST(StaleLimit, GrowsWithTheRoundAndTheScanClass) {
    FakeClock clock;
    const std::vector<ScanClass> scan = {{{}, {*FindGate("S1")}, 10}};
    Cache cache(clock.Function(), {5}, {0, *FindGate("S1")}, {}, scan);
    cache.SetLineOpen(true);
    cache.Store(5, 0, {Status::GOOD, {3}, "", false, false});
    cache.Store(5, *FindGate("S1"), {Status::GOOD, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "", false, false});
    const ServeSettings settings{30000, WordOrder::HIGH_FIRST, "1", 1000, false};
    struct Case {
        uint32_t round_ms;
        int64_t age_ms;
        uint16_t address;  // I1's value, or set point 1
        bool served;
    };
    const std::vector<Case> cases = {
        {400, 29999, 0, true},  // the limit itself
        {400, 30000, 0, false},
        {39400, 78799, 0, true},  // 99 panels: twice the round
        {39400, 78800, 0, false},
        {400, 29999, 18, true},   // set points every 10 rounds of at least the 1 s period: 30 s
        {2000, 39999, 18, true},  // ... 10 rounds of 2 s: 40 s
        {2000, 40000, 18, false},
    };
    const int64_t start = clock.now;
    for (const Case& c : cases) {
        cache.RoundDone(c.round_ms);
        clock.now = start + c.age_ms;
        if (c.address == 18) {
            cache.Store(5, 0, {Status::GOOD, {3}, "", false, false});  // the panel answers meanwhile
        }
        const Answer a = Handle(Request(5, ReadPdu(4, c.address, 1)), cache, settings);
        EXPECT_EQ(a.kind == Answer::Kind::REGISTERS, c.served)
            << "round " << c.round_ms << " ms, age " << c.age_ms << " ms, address " << c.address << ": "
            << a.why;
    }
}

// The first round of a full line lasts longer than the limit: what it read first stays served while the
// round goes on, as twice the round so far.
TEST(StaleLimit, GrowsWithTheRoundUnderWay) {
    FakeClock clock;
    Cache cache(clock.Function(), {5}, {0}, {});
    cache.SetLineOpen(true);
    cache.RoundStarted();
    cache.Store(5, 0, {Status::GOOD, {3}, "", false, false});
    const ServeSettings settings{30000, WordOrder::HIGH_FIRST, "1", 1000, false};
    for (const auto& [later_ms, served] :
         std::vector<std::pair<int64_t, bool>>{{35000, true}, {60000, true}}) {
        clock.now += later_ms - (clock.now - 1000000);
        EXPECT_EQ(Handle(Request(5, ReadPdu(4, 0, 1)), cache, settings).kind == Answer::Kind::REGISTERS,
                  served)
            << later_ms;
    }
    cache.RoundDone(20000);  // a round of 20 s done; the next just begun
    cache.RoundStarted();
    EXPECT_EQ(Handle(Request(5, ReadPdu(4, 0, 1)), cache, settings).exception, TARGET_FAILED);  // 60 s old
}

// Every function code: those served answer, the others answer 0x01; one with the high bit set (it marks
// an exception reply) is no request and closes the connection, for no reply to it could be told from data.
TEST_F(Requests, EveryFunctionCode) {
    const std::vector<uint8_t> served = {1, 2, 3, 4, 5, 0x2B};
    for (int code = 0; code <= 0xFF; ++code) {
        const auto function = static_cast<uint8_t>(code);
        const Answer a = Ask(5, {function, 0x0E, 1, 0, 1});
        if (code >= 0x80) {
            EXPECT_EQ(a.kind, Answer::Kind::DROP) << code;
        } else if (std::find(served.begin(), served.end(), function) == served.end()) {
            EXPECT_EQ(a.exception, ILLEGAL_FUNCTION) << code;
        } else {
            EXPECT_NE(a.kind, Answer::Kind::DROP) << code;
        }
    }
}

TEST_F(Requests, HoldingRegistersAsTheInputRegisters) {
    ServeSettings mirrored = settings;
    mirrored.holding_as_input = true;
    const Answer input = Handle(Request(5, ReadPdu(4, 7, 58)), cache, mirrored);
    const Answer holding = Handle(Request(5, ReadPdu(3, 7, 58)), cache, mirrored);
    ASSERT_EQ(holding.kind, Answer::Kind::REGISTERS) << holding.why;
    EXPECT_EQ(holding.registers, input.registers);
    EXPECT_EQ(holding.table, Table::HOLDING_REGISTERS);
    EXPECT_EQ(Handle(Request(5, ReadPdu(3, 0, 7)), cache, mirrored).exception,
              TARGET_FAILED);  // P1 never read
    EXPECT_EQ(Handle(Request(0, ReadPdu(3, 0, 1)), cache, mirrored).exception, ILLEGAL_FUNCTION);
}

// A SCADA merges neighbouring addresses into one read: a span across gates not polled reads, with 0 in
// their values and "not polled" in their statuses; only a span of nothing but such values is refused.
TEST(UnpolledGates, ReadAsZeroInASpanAndAreNoAddressAlone) {
    FakeClock clock;
    Cache cache(clock.Function(), {5}, {0, 2}, {});
    cache.SetLineOpen(true);
    cache.Store(5, 0, {Status::GOOD, {3}, "", false, false});
    cache.Store(5, 2, {Status::GOOD, {1}, "", false, false});
    const ServeSettings settings{30000, WordOrder::HIGH_FIRST, "1"};
    EXPECT_EQ(Handle(Request(5, ReadPdu(4, 0, 3)), cache, settings).registers,
              std::vector<uint16_t>({3, 0, 1}));
    const Answer all = Handle(Request(5, ReadPdu(4, 0, 65)), cache, settings);
    ASSERT_EQ(all.kind, Answer::Kind::REGISTERS) << all.why;
    EXPECT_EQ(all.registers[27 + 1], static_cast<uint16_t>(Status::NOT_POLLED));
    EXPECT_EQ(all.registers[46 + 1], 65535);
    const Answer alone = Handle(Request(5, ReadPdu(4, 1, 1)), cache, settings);
    EXPECT_EQ(alone.exception, ILLEGAL_ADDRESS);
    EXPECT_EQ(alone.why, "05I2 is not polled (--gates)");
    EXPECT_EQ(Handle(Request(5, ReadPdu(4, 3, 3)), cache, settings).exception, ILLEGAL_ADDRESS);
    EXPECT_EQ(Handle(Request(5, ReadPdu(2, 0, 20)), cache, settings).exception, ILLEGAL_ADDRESS);
}

TEST_F(Requests, AnnunciatorsAndTheCoilAreBits) {
    // The mask is inverted: 58 is binary 111010, where bits 0 and 2 are clear, so the first and
    // third points come out as 1.
    const Answer points = Ask(5, ReadPdu(2, 0, 7));
    EXPECT_EQ(points.bits, std::vector<uint8_t>({1, 0, 1, 0, 0, 0, 0}));  // page 2: mask 25, all bits set
    EXPECT_EQ(Ask(5, ReadPdu(1, 0, 1)).bits, std::vector<uint8_t>({1}));  // I3 running
    // The coil is worked out from the reading of I3 and not from the last write: 1 gives on and 2
    // gives off.
    Good(5, "I3", {2});
    EXPECT_EQ(Ask(5, ReadPdu(1, 0, 1)).bits, std::vector<uint8_t>({0}));
}

TEST_F(Requests, APanelGoesStaleAndTheLineDown) {
    // At --stale 30 a value is served while it is younger than 30 s: its age register never says 30.
    clock.now += 29999;
    EXPECT_EQ(Ask(5, ReadPdu(4, 0, 1)).kind, Answer::Kind::REGISTERS);
    EXPECT_EQ(Registers(5, 46, 1), std::vector<uint16_t>({29}));
    clock.now += 1;
    EXPECT_EQ(Ask(5, ReadPdu(4, 0, 1)).exception, TARGET_FAILED);
    EXPECT_EQ(Ask(5, {5, 0, 0, 0xFF, 0}).exception, TARGET_FAILED);
    Good(5, "I1", {91});
    EXPECT_EQ(Ask(5, ReadPdu(4, 0, 1)).registers, std::vector<uint16_t>({91}));
    cache.SetLineOpen(false);
    EXPECT_EQ(Ask(5, ReadPdu(4, 0, 1)).exception, TARGET_FAILED);
    EXPECT_EQ(Ask(0, ReadPdu(4, 0, 1)).kind, Answer::Kind::REGISTERS);  // the gateway itself still answers
}

TEST_F(Requests, TheGatewaysBlockInEitherWordOrder) {
    // More rounds than 16 bits can count, so that the high word is used: 70000 = 1 * 65536 + 4464.
    // The 1234 is not added up over the rounds; the block shows it as passed.
    for (int k = 0; k < 70000; ++k) {
        cache.RoundDone(1234);
    }
    clock.now += 3000;
    std::vector<uint16_t> words = Registers(0, 0, 110);
    // Two 32-bit values, each with its high word first.
    EXPECT_EQ(std::vector<uint16_t>(words.begin(), words.begin() + 4),
              std::vector<uint16_t>({1, 4464, 0, 1234}));
    EXPECT_EQ(words[5], 3);           // uptime
    // The registers from 11 on belong to the panels, at 10 plus the panel's number.
    EXPECT_EQ(words[9], 2);           // panels
    EXPECT_EQ(words[10], 1);          // the line is open
    EXPECT_EQ(words[10 + 5], 3);      // panel 5's newest good reading, 3 s old
    EXPECT_EQ(words[10 + 6], 65535);  // panel 6: none
    // The new order swaps the two words inside each 32-bit value. The values keep their places,
    // and single registers do not change.
    settings.order = WordOrder::LOW_FIRST;
    words = Registers(0, 0, 4);
    EXPECT_EQ(words, std::vector<uint16_t>({4464, 1, 1234, 0}));
}

TEST_F(Requests, DeviceIdentificationNamesTheGateway) {
    const Answer basic = Ask(5, {0x2B, 0x0E, 1, 0});
    // The first three bytes repeat the request. The 3 is the number of objects, and each then
    // follows as id, length and text, for instance 2, 5 and "1.2.3", which is the version from the
    // settings.
    const std::vector<uint8_t> want = {0x2B, 0x0E, 1,   0x81, 0,   0,   3,   0,   5,   'z', 'o', 'r',
                                       'f',  'r',  1,   13,   'z', 'o', 'r', 'f', 'r', '-', 'g', 'a',
                                       't',  'e',  'w', 'a',  'y', 2,   5,   '1', '.', '2', '.', '3'};
    EXPECT_EQ(basic.pdu, want);
    // Code 4 asks for a single object, here number 2, so the count is 1 and only that text
    // follows.
    const Answer one = Ask(5, {0x2B, 0x0E, 4, 2});
    EXPECT_EQ(one.pdu, std::vector<uint8_t>({0x2B, 0x0E, 4, 0x81, 0, 0, 1, 2, 5, '1', '.', '2', '.', '3'}));
    // A stream from an object the gateway does not have starts over.
    std::vector<uint8_t> restarted = want;
    // The answer repeats the code it was asked with, so apart from this byte it must equal the
    // basic answer from object 0.
    restarted[2] = 2;
    EXPECT_EQ(Ask(5, {0x2B, 0x0E, 2, 9}).pdu, restarted);
}

}  // namespace
}  // namespace zorfr::gateway::test
