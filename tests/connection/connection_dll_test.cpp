// The connection operations as a host sees them: the built zorfr.dll, byte-exact records, the null device
// and a device that does not exist.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/driver_host.h"
#include "tests/support/driver_loader.h"
#include "tests/support/handles.h"
#include "tests/support/log_recorder.h"

namespace zorfr::test {
namespace {

// Above the numbers the line tests hand out, and absent from the test prefix.
constexpr char MISSING[] = "COM251";

// Each test gets a new fixture and so its own host and context, while the log is cleared here so
// that lines from an earlier test don't count.
class ConnectionDllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(DriverEntry(), nullptr);
        ClearLog();
    }

    // Odd parity and two stop bits, so each setting shows in the host.context.
    int32_t Open(const char* device, int32_t enable, int32_t ticks, uint16_t baud = 9600) {
        Guarded open = OpenRecord(device, enable, ticks, {baud, 8, 2, 1});
        return host.Call(OPEN, open.data());
    }
    // 4800 differs from the default of Open, so a test can tell which of the two calls wrote the
    // baud rate.
    int32_t Reconfigure(const char* device, int32_t ticks) { return host.Reconfigure(device, ticks, {4800}); }

    DriverHost host;
};

// Checks the context field by field after one good open. The timeout asked for is 40 but 100 is
// recorded, the least that OPEN stores.
TEST_F(ConnectionDllTest, OpenOfTheNullDeviceRecordsEverything) {
    ASSERT_EQ(Open("NUL", 1, 40), OK);

    EXPECT_EQ(Logged(), Lines{"DIVAV: Driver for NUL loaded successfully"});
    EXPECT_EQ(LoggedEntries()[0].level, 32);
    EXPECT_TRUE(IsOpenHandle(host.Handle()));
    EXPECT_EQ(host.context.Get32(layout::CTX_TIMEOUT), 100);
    EXPECT_EQ(host.context.Get32(layout::CTX_ENABLED), 1);
    EXPECT_EQ(host.Device(), "NUL");
    EXPECT_EQ(host.context.Get16(layout::CTX_BAUD), 9600);
    EXPECT_EQ(host.context.Get16(layout::CTX_DATA_BITS), 8);
    EXPECT_EQ(host.context.Get16(layout::CTX_STOP_BITS), 2);
    EXPECT_EQ(host.context.Get16(layout::CTX_PARITY), 1);
    EXPECT_EQ(host.context.Get16(layout::CTX_LINE_FLAGS), 8);
}

// 100 is a floor and not a fixed value: 150 stays as it is, while 40, 0 and -5 are raised. The
// opens follow each other in one context with no close between them.
TEST_F(ConnectionDllTest, OpenRecordsTheTimeoutRaisedToOneHundred) {
    const std::pair<int32_t, int32_t> cases[] = {{40, 100}, {150, 150}, {0, 100}, {-5, 100}};
    for (const auto& [ticks, recorded] : cases) {
        SCOPED_TRACE(ticks);
        ASSERT_EQ(Open("NUL", 1, ticks), OK);
        EXPECT_EQ(host.context.Get32(layout::CTX_TIMEOUT), recorded);
    }
}

// The second call names another device, timeout and baud rate, so that any of them being stored
// would show.
TEST_F(ConnectionDllTest, OpenWithEnableZeroWritesOnlyEnabled) {
    ASSERT_EQ(Open("NUL", 1, 40), OK);
    ClearLog();
    const std::string before = host.context.Bytes();
    EXPECT_EQ(Open("COM1", 0, 150, 300), OK);

    EXPECT_EQ(host.context.Get32(layout::CTX_ENABLED), 0);
    // With the one field that may change put back, the whole context must equal the copy taken
    // before, the handle included.
    host.context.Put32(layout::CTX_ENABLED, 1);
    EXPECT_EQ(host.context.Bytes(), before);
    EXPECT_TRUE(IsOpenHandle(host.Handle()));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ConnectionDllTest, ClosingTwiceAndReconnecting) {
    for (const int32_t close : {DISCONNECT, SHUTDOWN}) {
        SCOPED_TRACE(close);
        ASSERT_EQ(Open("NUL", 1, 40), OK);
        // Sets enabled to 0 while the handle stays open, so that the 1 found after CONNECT must
        // have been written by CONNECT.
        ASSERT_EQ(Open("NUL", 0, 40), OK);
        ClearLog();
        // Saved now, since closing clears the handle in the context. It is checked straight after
        // the close, before another open could be given the same number.
        const HANDLE first = host.Handle();

        EXPECT_EQ(host.Call(close, nullptr), OK);
        EXPECT_EQ(host.Handle(), nullptr);
        EXPECT_FALSE(IsOpenHandle(first));
        // A second close finds no handle and still succeeds.
        EXPECT_EQ(host.Call(close, nullptr), OK);

        // CONNECT is given no record: the device name has to come from the context, where it
        // survived the close.
        EXPECT_EQ(host.Call(CONNECT, nullptr), OK);
        EXPECT_TRUE(IsOpenHandle(host.Handle()));
        EXPECT_EQ(host.context.Get32(layout::CTX_ENABLED), 1);
        EXPECT_EQ(host.Device(), "NUL");
        EXPECT_EQ(host.Call(close, nullptr), OK);
        EXPECT_TRUE(Logged().empty());
    }
}

// Both closes run on a context that is all zero, and must leave it so.
TEST_F(ConnectionDllTest, DisconnectOfAFreshContextIsFine) {
    EXPECT_EQ(host.Call(DISCONNECT, nullptr), OK);
    EXPECT_EQ(host.Call(SHUTDOWN, nullptr), OK);
    EXPECT_EQ(host.context.Bytes(), std::string(layout::CONTEXT, '\0'));
}

// The record is just the number, at offset 0. The line is the same before and after the open,
// trailing space included.
TEST_F(ConnectionDllTest, WarmStartLogsOpenOrClosed) {
    Raw<4> plc;
    plc.Put32(0, 12);
    EXPECT_EQ(host.Call(WARM_START, plc.data()), OK);
    ASSERT_EQ(Open("NUL", 1, 40), OK);
    EXPECT_EQ(host.Call(WARM_START, plc.data()), OK);
    EXPECT_EQ(Logged(), (Lines{"DIVAV: PLC 12. Warm Start ", "DIVAV: Driver for NUL loaded successfully",
                               "DIVAV: PLC 12. Warm Start "}));
}

// The two calls differ in what a failure leaves behind. OPEN sets enabled but records no device
// name; RECONFIGURE stores name and baud rate even though the device can't be opened, so the
// CONNECT that follows has a name to try and fails on it.
TEST_F(ConnectionDllTest, AMissingDeviceFailsAndOnlyOpenSaysSo) {
    EXPECT_EQ(Open(MISSING, 1, 40), FAILED);
    EXPECT_EQ(Logged(), Lines{std::string("DIVAV: Fail to open ") + MISSING});
    EXPECT_EQ(host.Handle(), nullptr);
    EXPECT_EQ(host.context.Get32(layout::CTX_ENABLED), 1);
    EXPECT_EQ(host.Device(), "");
    ClearLog();

    EXPECT_EQ(Reconfigure(MISSING, 0), FAILED);
    EXPECT_EQ(host.Device(), MISSING);
    EXPECT_EQ(host.context.Get16(layout::CTX_BAUD), 4800);
    EXPECT_EQ(host.Call(CONNECT, nullptr), FAILED);
    EXPECT_EQ(host.Handle(), nullptr);
    EXPECT_TRUE(Logged().empty());
}

// The old handle is closed although the new device fails to open, so the host ends with no
// connection at all. The timeout of 7 is stored as given: the floor of 100 seen with OPEN does not
// apply here.
TEST_F(ConnectionDllTest, ReconfigureToAnotherDeviceClosesTheFirst) {
    ASSERT_EQ(Open("NUL", 1, 150), OK);
    const HANDLE first = host.Handle();
    ClearLog();

    EXPECT_EQ(Reconfigure(MISSING, 7), FAILED);

    EXPECT_FALSE(IsOpenHandle(first));
    EXPECT_EQ(host.Handle(), nullptr);
    EXPECT_EQ(host.context.Get32(layout::CTX_TIMEOUT), 7);
    EXPECT_EQ(host.context.Get32(layout::CTX_ENABLED), 1);
    EXPECT_TRUE(Logged().empty());
}

// Eleven characters and a closing zero fill the 12-byte name field. Twelve characters leave no
// room for the zero, so both calls must refuse the name before they write to the context.
TEST_F(ConnectionDllTest, ATwelveCharacterNameIsRefusedAndQuotedInEleven) {
    // The field after the name: with a zero byte in it, a check that ran past the name would accept it; with
    // letters, the quoted name would grow.
    const std::pair<int32_t, int32_t> cases[] = {
        {OPEN, 1}, {OPEN, 0x58585801}, {RECONFIGURE, 7}, {RECONFIGURE, 0x58585858}};
    for (const auto& [function, next_field] : cases) {
        SCOPED_TRACE(testing::Message() << function << ", then " << std::hex << next_field);
        ClearLog();
        Raw<layout::OPEN> params;
        // memcpy of exactly 12 bytes, as a string copy would put a zero into the next field.
        // There, 1 is stored as 01 00 00 00 and supplies a zero byte, while 0x58585801 is 01 58 58
        // 58 and supplies none.
        std::memcpy(params.bytes, "COM1COM1COM1", 12);
        params.Put32(12, next_field);  // OPEN: enable; RECONFIGURE: timeout
        params.Put32(16, 0x58585858);

        EXPECT_EQ(host.Call(function, params.data()), REJECTED);

        EXPECT_EQ(Logged(), Lines{"DIVAV: Fail to open COM1COM1COM: device name longer than 11 characters"});
        EXPECT_EQ(host.context.Bytes(), std::string(layout::CONTEXT, '\0'));
    }
}

// A missing context is refused for all six functions, a missing record only for the three that
// read one; the other three are called with null elsewhere and succeed.
TEST_F(ConnectionDllTest, MissingRecordsAreRejectedSilently) {
    for (const int32_t function : {OPEN, WARM_START, SHUTDOWN, DISCONNECT, CONNECT, RECONFIGURE}) {
        SCOPED_TRACE(function);
        Guarded open = OpenRecord("NUL", 1, 40);
        Raw<layout::REQUEST> no_context = Request(nullptr, function, open.data());
        // Calls the entry point directly, because host.Call would pass the host's own context.
        EXPECT_EQ(DriverEntry()(no_context.data()), REJECTED);
    }
    for (const int32_t function : {OPEN, WARM_START, RECONFIGURE}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(host.Call(function, nullptr), REJECTED);
    }
    EXPECT_EQ(host.context.Bytes(), std::string(layout::CONTEXT, '\0'));
    EXPECT_TRUE(Logged().empty());
}

}  // namespace
}  // namespace zorfr::test
