// The connection operations as a host sees them: the built zorfr.dll, byte-exact records, the null device
// and a device that does not exist.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/driver_loader.h"
#include "tests/support/log_recorder.h"
#include "tests/support/raw_record.h"

namespace zorfr::test {
namespace {

using Lines = std::vector<std::string>;

// Function codes as the host numbers them.
constexpr int32_t OPEN = 0, WARM_START = 1, SHUTDOWN = 10, DISCONNECT = 11, CONNECT = 12, RECONFIGURE = 14;
// In these tests REJECTED answers a missing record or a name that is too long, and FAILED a device
// that does not open.
constexpr int32_t OK = 0, REJECTED = 1, FAILED = 2;
// Above the numbers the line tests hand out, and absent from the test prefix.
constexpr char MISSING[] = "COM251";

// Data bits 8, stop bits 2 and parity 1 all differ, so a driver that mixed up two of these fields
// would be caught. The name is copied with its NUL, so at most 11 characters fit before the enable
// field.
Raw<layout::OPEN> OpenRecord(const char* device, int32_t enable, int32_t timeout, uint16_t baud = 9600) {
    Raw<layout::OPEN> r;
    r.PutText(layout::OPEN_DEVICE, device);
    r.Put32(layout::OPEN_ENABLE, enable);
    r.Put32(layout::OPEN_TIMEOUT, timeout);
    r.Put16(layout::OPEN_LINE, baud);
    r.Put16(layout::OPEN_LINE + 2, 8);
    r.Put16(layout::OPEN_LINE + 4, 2);
    r.Put16(layout::OPEN_LINE + 6, 1);
    return r;
}

// Stop bits and parity stay 0. The baud of 4800 differs from OpenRecord's default, which shows
// whose settings the context holds.
Raw<layout::RECONF> ReconfigureRecord(const char* device, int32_t timeout) {
    Raw<layout::RECONF> r;
    r.PutText(layout::RECONF_DEVICE, device);
    r.Put32(layout::RECONF_TIMEOUT, timeout);
    r.Put16(layout::RECONF_LINE, 4800);
    r.Put16(layout::RECONF_LINE + 2, 8);
    return r;
}

// Asks Windows about the handle value itself, so it also works on a value saved before the driver
// closed it, provided no newer handle has been given the same value.
bool IsOpenHandle(const void* handle) {
    DWORD flags = 0;
    return handle != nullptr && GetHandleInformation(const_cast<void*>(handle), &flags) != 0;
}

// Each test gets a new fixture and so a context of zero bytes. That context is the connection's
// state as the host holds it: the driver writes to it, and the tests read it back at fixed
// offsets.
class ConnectionDllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(DriverEntry(), nullptr);
        ClearLog();
    }
    // Closes whatever the test left open, also after a failed assertion. A context that is already
    // closed takes this without error.
    void TearDown() override { Call(DISCONNECT, nullptr); }

    // The request is built anew for each call but points at the same context, so what one call
    // records is there for the next.
    int32_t Call(int32_t function, void* params) {
        Raw<layout::REQUEST> request = Request(context.data(), function, params);
        return DriverEntry()(request.data());
    }
    // Takes a record directly. A nullptr argument cannot match Raw<N>, so it goes to the overload
    // above and means no parameters.
    template <size_t N>
    int32_t Call(int32_t function, Raw<N>& params) {
        return Call(function, params.data());
    }
    const void* Handle() const { return context.GetPtr(layout::CTX_HANDLE); }
    std::string Device() const { return reinterpret_cast<const char*>(context.bytes + layout::CTX_DEVICE); }
    // The explicit length keeps the zero bytes; without it the string would end at the first one
    // and comparisons would miss the rest.
    std::string Bytes() const {
        return std::string(reinterpret_cast<const char*>(context.bytes), layout::CONTEXT);
    }

    Raw<layout::CONTEXT> context;
};

TEST_F(ConnectionDllTest, OpenOfTheNullDeviceRecordsEverything) {
    Raw<layout::OPEN> open = OpenRecord("NUL", 1, 40);
    ASSERT_EQ(Call(OPEN, open), OK);

    EXPECT_EQ(Logged(), Lines{"DIVAV: Driver for NUL loaded successfully"});
    EXPECT_EQ(LoggedEntries()[0].level, 32);
    EXPECT_TRUE(IsOpenHandle(Handle()));
    // The record asked for 40, but the driver records no less than 100 on an open.
    EXPECT_EQ(context.Get32(layout::CTX_TIMEOUT), 100);
    EXPECT_EQ(context.Get32(layout::CTX_ENABLED), 1);
    EXPECT_EQ(Device(), "NUL");
    EXPECT_EQ(context.Get16(layout::CTX_BAUD), 9600);
    EXPECT_EQ(context.Get16(layout::CTX_DATA_BITS), 8);
    EXPECT_EQ(context.Get16(layout::CTX_STOP_BITS), 2);
    EXPECT_EQ(context.Get16(layout::CTX_PARITY), 1);
    EXPECT_EQ(context.Get16(layout::CTX_LINE_FLAGS), 8);
}

TEST_F(ConnectionDllTest, OpenRecordsTheTimeoutRaisedToOneHundred) {
    // 100 is a floor: 40, 0 and -5 are raised to it, while 150 stays. Each pass opens again over
    // the connection the pass before left open.
    const std::pair<int32_t, int32_t> cases[] = {{40, 100}, {150, 150}, {0, 100}, {-5, 100}};
    for (const auto& [ticks, recorded] : cases) {
        SCOPED_TRACE(ticks);
        Raw<layout::OPEN> open = OpenRecord("NUL", 1, ticks);
        ASSERT_EQ(Call(OPEN, open), OK);
        EXPECT_EQ(context.Get32(layout::CTX_TIMEOUT), recorded);
    }
}

TEST_F(ConnectionDllTest, OpenWithEnableZeroWritesOnlyEnabled) {
    Raw<layout::OPEN> open = OpenRecord("NUL", 1, 40);
    ASSERT_EQ(Call(OPEN, open), OK);
    ClearLog();
    const std::string before = Bytes();
    // Device, timeout and baud all differ from the first open, so any of them copied by mistake
    // would show in the comparison below.
    Raw<layout::OPEN> disable = OpenRecord("COM1", 0, 150, 300);

    EXPECT_EQ(Call(OPEN, disable), OK);

    EXPECT_EQ(context.Get32(layout::CTX_ENABLED), 0);
    // Puts back the one field that may change; the rest of the record, handle included, must then
    // match the snapshot byte for byte.
    context.Put32(layout::CTX_ENABLED, 1);
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(IsOpenHandle(Handle()));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ConnectionDllTest, ClosingTwiceAndReconnecting) {
    for (const int32_t close : {DISCONNECT, SHUTDOWN}) {
        SCOPED_TRACE(close);
        Raw<layout::OPEN> open = OpenRecord("NUL", 1, 40);
        ASSERT_EQ(Call(OPEN, open), OK);
        // Sets enabled to 0 while the device stays open, so that the 1 expected after CONNECT must
        // come from CONNECT itself.
        Raw<layout::OPEN> disable = OpenRecord("NUL", 0, 40);
        ASSERT_EQ(Call(OPEN, disable), OK);
        ClearLog();
        const void* first = Handle();

        EXPECT_EQ(Call(close, nullptr), OK);
        EXPECT_EQ(Handle(), nullptr);
        // Checked before reconnecting, because Windows may give the new handle the same value as
        // the closed one.
        EXPECT_FALSE(IsOpenHandle(first));
        EXPECT_EQ(Call(close, nullptr), OK);

        EXPECT_EQ(Call(CONNECT, nullptr), OK);
        EXPECT_TRUE(IsOpenHandle(Handle()));
        EXPECT_EQ(context.Get32(layout::CTX_ENABLED), 1);
        EXPECT_EQ(Device(), "NUL");
        EXPECT_EQ(Call(close, nullptr), OK);
        EXPECT_TRUE(Logged().empty());
    }
}

TEST_F(ConnectionDllTest, DisconnectOfAFreshContextIsFine) {
    EXPECT_EQ(Call(DISCONNECT, nullptr), OK);
    EXPECT_EQ(Call(SHUTDOWN, nullptr), OK);
    EXPECT_EQ(Bytes(), std::string(layout::CONTEXT, '\0'));
}

// The same text is expected before and after the open, trailing space included: a warm start does
// not need an open device.
TEST_F(ConnectionDllTest, WarmStartLogsOpenOrClosed) {
    Raw<4> plc;
    plc.Put32(0, 12);
    EXPECT_EQ(Call(WARM_START, plc), OK);
    Raw<layout::OPEN> open = OpenRecord("NUL", 1, 40);
    ASSERT_EQ(Call(OPEN, open), OK);
    EXPECT_EQ(Call(WARM_START, plc), OK);
    EXPECT_EQ(Logged(), (Lines{"DIVAV: PLC 12. Warm Start ", "DIVAV: Driver for NUL loaded successfully",
                               "DIVAV: PLC 12. Warm Start "}));
}

TEST_F(ConnectionDllTest, AMissingDeviceFailsAndOnlyOpenSaysSo) {
    Raw<layout::OPEN> open = OpenRecord(MISSING, 1, 40);
    EXPECT_EQ(Call(OPEN, open), FAILED);
    EXPECT_EQ(Logged(), Lines{std::string("DIVAV: Fail to open ") + MISSING});
    EXPECT_EQ(Handle(), nullptr);
    // The failed open has recorded enabled but not the device name.
    EXPECT_EQ(context.Get32(layout::CTX_ENABLED), 1);
    EXPECT_EQ(Device(), "");
    ClearLog();

    Raw<layout::RECONF> reconfigure = ReconfigureRecord(MISSING, 0);
    EXPECT_EQ(Call(RECONFIGURE, reconfigure), FAILED);
    // Unlike the open, a reconfigure records the name and the line settings even though the device
    // does not open. CONNECT brings no name of its own, and fails here too.
    EXPECT_EQ(Device(), MISSING);
    EXPECT_EQ(context.Get16(layout::CTX_BAUD), 4800);
    EXPECT_EQ(Call(CONNECT, nullptr), FAILED);
    EXPECT_EQ(Handle(), nullptr);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ConnectionDllTest, ReconfigureToAnotherDeviceClosesTheFirst) {
    Raw<layout::OPEN> open = OpenRecord("NUL", 1, 150);
    ASSERT_EQ(Call(OPEN, open), OK);
    const void* first = Handle();
    ClearLog();

    Raw<layout::RECONF> reconfigure = ReconfigureRecord(MISSING, 7);
    EXPECT_EQ(Call(RECONFIGURE, reconfigure), FAILED);

    EXPECT_FALSE(IsOpenHandle(first));
    EXPECT_EQ(Handle(), nullptr);
    // A reconfigure records the timeout as given: 7 is not raised to 100 as it would be by an
    // open.
    EXPECT_EQ(context.Get32(layout::CTX_TIMEOUT), 7);
    EXPECT_EQ(context.Get32(layout::CTX_ENABLED), 1);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ConnectionDllTest, ATwelveCharacterNameIsRefusedAndQuotedInEleven) {
    // The field after the name: with a zero byte in it, a check that ran past the name would accept it; with
    // letters, the quoted name would grow.
    const std::pair<int32_t, int32_t> cases[] = {
        {OPEN, 1}, {OPEN, 0x58585801}, {RECONFIGURE, 7}, {RECONFIGURE, 0x58585858}};
    for (const auto& [function, next_field] : cases) {
        SCOPED_TRACE(testing::Message() << function << ", then " << std::hex << next_field);
        ClearLog();
        // The open record, at 28 bytes, is larger than the 24 of a reconfigure, so one buffer
        // serves both functions.
        Raw<layout::OPEN> params;
        // Twelve characters fill the field and leave no room for a NUL; the next field follows at
        // once.
        std::memcpy(params.bytes, "COM1COM1COM1", 12);
        params.Put32(12, next_field);  // OPEN: enable; RECONFIGURE: timeout
        params.Put32(16, 0x58585858);

        EXPECT_EQ(Call(function, params), REJECTED);

        EXPECT_EQ(Logged(), Lines{"DIVAV: Fail to open COM1COM1COM: device name longer than 11 characters"});
        // The refusal comes before anything is recorded, so the context is still all zeros.
        EXPECT_EQ(Bytes(), std::string(layout::CONTEXT, '\0'));
    }
}

TEST_F(ConnectionDllTest, MissingRecordsAreRejectedSilently) {
    for (const int32_t function : {OPEN, WARM_START, SHUTDOWN, DISCONNECT, CONNECT, RECONFIGURE}) {
        SCOPED_TRACE(function);
        Raw<layout::OPEN> open = OpenRecord("NUL", 1, 40);
        // The parameters are valid, so the null context alone must cause the rejection.
        Raw<layout::REQUEST> no_context = Request(nullptr, function, open.data());
        EXPECT_EQ(DriverEntry()(no_context.data()), REJECTED);
    }
    // Only the functions that take a parameter record; the other three are called with nullptr
    // elsewhere and succeed or fail on the device alone.
    for (const int32_t function : {OPEN, WARM_START, RECONFIGURE}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(Call(function, nullptr), REJECTED);
    }
    EXPECT_EQ(Bytes(), std::string(layout::CONTEXT, '\0'));
    EXPECT_TRUE(Logged().empty());
}

}  // namespace
}  // namespace zorfr::test
