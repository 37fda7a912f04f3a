// Requests with records missing: every function code, in range or not, with a null context, null
// parameters, or both. None may crash or write anything; each gives the result and message below.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/driver_host.h"

namespace zorfr::test {
namespace {

struct Expected {
    int32_t result;
    const char* message;  // nullptr: silent
};

struct MissingRow {
    int32_t function;
    Expected bare;        // no context, no parameters
    Expected no_params;   // a closed connection's context, no parameters
    Expected no_context;  // well-formed parameters, no context
};

constexpr Expected R{REJECTED, nullptr};

const MissingRow MISSING_ROWS[] = {
    {OPEN, R, R, R},
    {WARM_START, R, R, R},
    {PARSE_GATE, R, R, {OK, nullptr}},
    {PARSE_BLOCK, R, R, {OK, nullptr}},
    {READ,
     {REJECTED, "DIVAV: Read Failed. GAS =  rc = 1"},
     {REJECTED, "DIVAV: Read Failed. GAS =  rc = 1"},
     {REJECTED, "DIVAV: Read Failed. GAS = 05T2 rc = 1"}},
    {READ_BLOCK,
     {REJECTED, "DIVAV: Block Read Failed. GAS =  rc = 1"},
     {REJECTED, "DIVAV: Block Read Failed. GAS =  rc = 1"},
     {REJECTED, "DIVAV: Block Read Failed. GAS = 05S1 rc = 1"}},
    {WRITE,
     {REJECTED, "DIVAV: Wrong Value/Gate Type. Write failed. GAS="},
     {REJECTED, "DIVAV: Wrong Value/Gate Type. Write failed. GAS="},
     {REJECTED, "DIVAV: Wrong Value/Gate Type. Write failed. GAS=05R"}},
    {7, R, R, R},
    {8, R, R, R},
    // Refused whatever it is given, so even without a context it quotes the address.
    {WRITE_BLOCK,
     {REJECTED, "DIVAV: Block Write nor supported. GAS="},
     {REJECTED, "DIVAV: Block Write nor supported. GAS="},
     {REJECTED, "DIVAV: Block Write nor supported. GAS=05S1"}},
    {SHUTDOWN, R, {OK, nullptr}, R},
    {DISCONNECT, R, {OK, nullptr}, R},
    // A fresh context stores the empty device name, which does not open.
    {CONNECT, R, {FAILED, nullptr}, R},
    {INFO, R, R, {OK, nullptr}},
    {RECONFIGURE, R, R, R},
    {-1, R, R, R},
    {15, R, R, R},
    {0x10000, R, R, R},
    {INT_MAX, R, R, R},
    {INT_MIN, R, R, R},
};

// A well-formed request of each code; codes without an operation get host garbage of the largest size.
struct WellFormed {
    explicit WellFormed(int32_t function);
    Records records() { return {&params, &value, &text}; }

    Guarded text;
    Guarded value;
    Guarded params;
};

const char* AddressFor(int32_t function) {
    switch (function) {
        case PARSE_GATE:
        case READ:
            return "05t2";
        case WRITE:
            return "05r";
    }
    return "05s1";
}

GateWords WordsFor(int32_t function) {
    switch (function) {
        case READ:
            return {5, 'T', 2};
        case WRITE:
            return {5, 'R', 0};
    }
    return {5, 'S', 1};
}

Guarded ParamsFor(int32_t function, Guarded& text, Guarded& value) {
    switch (function) {
        case OPEN:
            return OpenRecord("NUL", 1, 5);
        case WARM_START: {
            Guarded plc(4);
            plc.Put32(0, 3);
            return plc;
        }
        case PARSE_GATE:
            return DefinitionRecord(&text, 0);
        case PARSE_BLOCK:
            return DefinitionRecord(&text, 9);
        case READ:
        case READ_BLOCK:
        case WRITE:
        case WRITE_BLOCK:
            return AccessRecord(&text, WordsFor(function), &value);
        case INFO:
            return Guarded(layout::INFO, 0xEE);
        case RECONFIGURE:
            return ReconfigureRecord("NUL", 5);
    }
    return Guarded(layout::ACCESS, 0x77);
}

WellFormed::WellFormed(int32_t function)
    : text(Text(AddressFor(function))),
      value(ValueRecord(function == READ_BLOCK ? 18 : 4, 1)),
      params(ParamsFor(function, text, value)) {}

void ExpectOutcome(const Outcome& got, const Expected& expected) {
    EXPECT_EQ(got.result, expected.result);
    EXPECT_EQ(got.log, expected.message != nullptr ? Lines{expected.message} : Lines{});
}

TEST(MissingRecords, EveryCodeAnswersWithoutTouchingAnything) {
    for (const MissingRow& row : MISSING_ROWS) {
        SCOPED_TRACE(testing::Message() << "function " << row.function);
        DriverHost host;
        {
            SCOPED_TRACE("no context, no parameters");
            ExpectOutcome(host.RunWithoutContext(row.function, {}), row.bare);
        }
        {
            SCOPED_TRACE("no parameters");
            ExpectOutcome(host.Run(row.function, {}), row.no_params);
        }
        {
            SCOPED_TRACE("no context");
            WellFormed request(row.function);
            ExpectOutcome(host.RunWithoutContext(row.function, request.records()), row.no_context);
        }
    }
}

}  // namespace
}  // namespace zorfr::test
