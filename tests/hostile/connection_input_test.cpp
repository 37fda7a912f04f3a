// Connection requests with values a host should never send: device names that do not fit their field, and
// reply timeouts of any size, on the null device and on a pty line with nothing at its far end.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/driver_host.h"
#include "tests/support/handles.h"
#include "tests/support/lines.h"

namespace zorfr::test {
namespace {

constexpr Span ENABLED{layout::CTX_ENABLED, layout::CTX_ENABLED + 4};
constexpr Span WHOLE_CONTEXT{0, layout::CONTEXT};
constexpr char TWELVE[] = "ABCDEFGHIJKL";  // fills the name field, leaving no room for the NUL
const std::string TOO_LONG = "DIVAV: Fail to open ABCDEFGHIJK: device name longer than 11 characters";

enum class Start { CLOSED, ON_NUL, NAME_WITHOUT_NUL };  // the last: the context's stored name lost its NUL

struct NameRow {
    Start start;
    int32_t function;
    std::string device;
    int32_t enable;  // for an open
    int32_t result;
    Lines log;
    Span context_changes;  // narrower than the guard check: what this request may change in the context
    bool open_after;       // with the handle unchanged where the context may not change
};

const NameRow NAME_ROWS[] = {
    {Start::ON_NUL, OPEN, TWELVE, 1, REJECTED, {TOO_LONG}, NOTHING, true},
    {Start::CLOSED, OPEN, TWELVE, 0, OK, {}, ENABLED, false},  // not to be opened: the name is not looked at
    {Start::ON_NUL, RECONFIGURE, TWELVE, 0, REJECTED, {TOO_LONG}, NOTHING, true},
    {Start::ON_NUL, OPEN, "COM12345678", 1, FAILED, {"DIVAV: Fail to open COM12345678"}, ENABLED, true},
    {Start::NAME_WITHOUT_NUL, CONNECT, "", 0, FAILED, {}, NOTHING, false},
    {Start::NAME_WITHOUT_NUL, RECONFIGURE, "NUL", 0, OK, {}, WHOLE_CONTEXT, true},
};

void Prepare(DriverHost& host, Start start) {
    if (start == Start::ON_NUL) {
        host.MustOpen("NUL", 40, {9600});
    } else if (start == Start::NAME_WITHOUT_NUL) {
        host.context.Put(layout::CTX_DEVICE, TWELVE, 12);
    }
}

TEST(DeviceNames, ThatDoNotFitAreRefusedAndNeverRunPastTheirField) {
    for (const NameRow& row : NAME_ROWS) {
        SCOPED_TRACE(testing::Message() << "function " << row.function << " with '" << row.device << "'");
        DriverHost host;
        Prepare(host, row.start);
        Guarded params = row.function == OPEN ? OpenRecord(row.device, row.enable, 7, {4800})
                                              : ReconfigureRecord(row.device, 7, {4800});
        const Outcome got = host.Run(row.function, {row.function == CONNECT ? nullptr : &params});

        EXPECT_EQ(got.result, row.result);
        EXPECT_EQ(got.log, row.log);
        EXPECT_EQ(host.context.ChangedOutside(row.context_changes), std::vector<long>{});
        EXPECT_EQ(IsOpenHandle(host.Handle()), row.open_after);
    }
}

constexpr DWORD LONGEST_MS = 0x7FFFFFFF;  // serial drivers read 2^31 ms and more as "return at once"

struct TimeoutRow {
    int32_t function;
    int32_t ticks;
    int32_t recorded;  // the context's timeout field afterwards
    DWORD port_ms;     // the reply timeout the port is left with
};

// An open records the ticks raised to 100 and sets ten times them, saturated, unless they are not
// positive, when the port keeps its 1000 ms. A reconfigure records any nonzero ticks and reopens at 1000 ms.
const TimeoutRow TIMEOUT_ROWS[] = {
    {OPEN, 0, 100, 1000},
    {OPEN, -1, 100, 1000},
    {OPEN, INT_MIN, 100, 1000},
    {OPEN, 1, 100, 10},
    {OPEN, 214748364, 214748364, 2147483640},
    {OPEN, 214748365, 214748365, LONGEST_MS},
    {OPEN, 429496730, 429496730, LONGEST_MS},
    {OPEN, 1000000000, 1000000000, LONGEST_MS},
    {OPEN, INT_MAX, INT_MAX, LONGEST_MS},
    {RECONFIGURE, 0, 100, 1000},
    {RECONFIGURE, -1, -1, 1000},
    {RECONFIGURE, INT_MIN, INT_MIN, 1000},
    {RECONFIGURE, 1, 1, 1000},
    {RECONFIGURE, 1000000000, 1000000000, 1000},
    {RECONFIGURE, INT_MAX, INT_MAX, 1000},
};

// Every row opens the device first (40 ticks: 400 ms, recorded as 100) and closes it again, so its own
// request opens a port not in use: Windows refuses a second open of a port in use (share mode 0), Wine does
// not. A pty refuses to be set again to what it already has, so the baud alternates from request to request.
void RunTimeoutRows(const std::string& device, bool port_keeps_timeouts) {
    DriverHost host;
    uint16_t baud = 9600;
    auto next_baud = [&baud] { return baud = baud == 9600 ? 19200 : 9600; };
    for (const TimeoutRow& row : TIMEOUT_ROWS) {
        SCOPED_TRACE(testing::Message()
                     << (row.function == OPEN ? "open" : "reconfigure") << " with " << row.ticks << " ticks");
        host.MustOpen(device, 40, {next_baud()});
        ASSERT_EQ(host.Disconnect(), OK);
        Guarded params = row.function == OPEN ? OpenRecord(device, 1, row.ticks, {next_baud()})
                                              : ReconfigureRecord(device, row.ticks, {next_baud()});
        const Outcome got = host.Run(row.function, {&params});

        ASSERT_EQ(got.result, OK);
        EXPECT_EQ(host.RecordedTimeout(), row.recorded);
        if (port_keeps_timeouts) {
            EXPECT_EQ(ReplyTimeoutOf(host.Handle()), row.port_ms);
        }
    }
}

// The null device keeps no timeouts to look at: only the record shows.
TEST(ReplyTimeouts, OfAnySizeOnTheNullDevice) {
    RunTimeoutRows("NUL", false);
}

TEST(ReplyTimeouts, OfAnySizeOnALine) {
    ASSERT_TRUE(LinesAreUp(1));
    RunTimeoutRows(LineVariable(1, "COM"), true);
}

}  // namespace
}  // namespace zorfr::test
