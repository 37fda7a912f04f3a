// The connection operations on a scripted platform, where refused closes, exclusive opens and the order of
// closing and opening can be seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/operations.h"
#include "tests/support/fake_platform.h"
#include "tests/support/log_recorder.h"

namespace zorfr {
namespace {

using test::Call;
using test::FakePlatform;
using Lines = std::vector<std::string>;

// Sends open, close, warm start, connect and reconfigure requests through Dispatch to a fake
// platform, then checks the results in the context, in the fake's handles and call list, and in
// the log. Tests on the fixture start with a fresh fake and a zeroed context. The plain table
// tests build their own pair in each pass of the loop, so no case inherits a handle from the one
// before. The log is shared by all of them and has to be cleared before lines are compared.
constexpr LineSettings LINE_A{4800, 7, TWOSTOPBITS, ODDPARITY};
// Differs from LINE_A in all four values, so a test can tell whether the old or the new settings
// were stored.
constexpr LineSettings LINE_B{19200, 8, ONESTOPBIT, NOPARITY};
constexpr char LONG_NAME[] = "ABCDEFGHIJKL";  // twelve characters: no room for the NUL
// The quoted name stops at K, the eleventh letter, so the text is the same whatever bytes follow
// the name in the record.
constexpr char LONG_NAME_MESSAGE[] = "DIVAV: Fail to open ABCDEFGHIJK: device name longer than 11 characters";

// Zeroing first gives a short name its NUL: COM3 becomes four letters followed by zero bytes. The
// copy stops at the size of the field, so LONG_NAME fills it and leaves no terminator, which the
// refusal tests depend on.
void PutName(char (&field)[DEVICE_NAME_FIELD], const char* name) {
    std::memset(field, 0, DEVICE_NAME_FIELD);
    std::memcpy(field, name, std::min(std::strlen(name), DEVICE_NAME_FIELD));
}

// The default of 40 ticks is recorded as 100, the minimum. Tests that must see a recorded timeout
// survive pass 150 instead, because that is stored as given.
OpenParams OpenArgs(const char* name, int32_t timeout = 40, int32_t enable = 1, LineSettings line = LINE_A) {
    OpenParams p{};
    PutName(p.device_name, name);
    p.enable = enable;
    p.timeout = timeout;
    p.line = line;
    return p;
}

// The default timeout of 0 leaves the recorded timeout alone, and the default line is LINE_B so
// that a change from the LINE_A of an earlier open shows.
ReconfigureParams ReconfigureArgs(const char* name, int32_t timeout = 0, LineSettings line = LINE_B) {
    ReconfigureParams p{};
    PutName(p.device_name, name);
    p.timeout = timeout;
    p.line = line;
    return p;
}

// Compares raw bytes, so padding between the fields, if there were any, would count as well.
bool SameLine(const LineSettings& a, const LineSettings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class LifecycleTest : public ::testing::Test {
  protected:
    // The log is not a member of the fixture, so lines from an earlier test would otherwise still
    // be there.
    void SetUp() override { test::ClearLog(); }

    // The request holds a plain void pointer, hence the cast. Callers pass const locals, so this
    // suits only operations that read their parameters and never write to them.
    int32_t Run(int32_t function, const void* params = nullptr) {
        DriverRequest request{&context, function, 0, 0, const_cast<void*>(params)};
        return Dispatch(&request);
    }
    // Opens COM3 on LINE_A with 40 ticks and forgets what that logged.
    void OpenFirst() {
        const OpenParams p = OpenArgs("COM3");
        // A fatal assertion is allowed only in a function that returns void, so tests fetch the
        // new handle through Handle().
        ASSERT_EQ(Run(FN_OPEN, &p), RESULT_OK);
        test::ClearLog();
    }
    HANDLE Handle() const { return context.port_handle; }
    std::string Device() const { return std::string(context.port.device_name); }
    // A snapshot of the whole context. The explicit length keeps zero bytes, so comparing two
    // snapshots shows a change in any field.
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(&context), sizeof context); }
    // Position in the call log of the first call matching name and handle (or device), or -1.
    int Position(const std::string& name, HANDLE handle, const std::string& device = "") const {
        const std::vector<Call>& calls = fake.Calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            // When a device is given, the handle argument is ignored. That is how an open is
            // looked up, by the name it was asked for.
            if (calls[i].name == name &&
                (device.empty() ? calls[i].handle == handle : calls[i].device == device)) {
                return static_cast<int>(i);
            }
        }
        // A missing call sorts before every real position, so a test of order must also show that
        // the earlier call took place.
        return -1;
    }

    FakePlatform fake;
    // All zero, so the handle is null, which the operations take as a closed connection.
    ConnectionContext context{};
};

TEST_F(LifecycleTest, OpenConfiguresThePortAndRecordsItsSettings) {
    const OpenParams p = OpenArgs("COM3", 40, 1, LINE_A);
    ASSERT_EQ(Run(FN_OPEN, &p), RESULT_OK);

    EXPECT_EQ(Handle(), fake.Opened(1));
    EXPECT_EQ(Device(), "COM3");
    EXPECT_TRUE(SameLine(context.port.line, LINE_A));
    // The context began at zero, so the open itself stored this 8. With it the port gets DTR and
    // RTS both disabled, as checked below.
    EXPECT_EQ(context.port.line_flags, 8);
    EXPECT_EQ(context.enabled, 1);
    // Read back from the fake port, so the test covers what reached the device as well as what the
    // context recorded.
    const DCB set = fake.StateOf(Handle());
    EXPECT_EQ(set.BaudRate, 4800u);
    EXPECT_EQ(set.ByteSize, 7);
    EXPECT_EQ(set.StopBits, TWOSTOPBITS);
    EXPECT_EQ(set.Parity, ODDPARITY);
    EXPECT_EQ(set.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(set.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_EQ(test::Logged(), Lines{"DIVAV: Driver for COM3 loaded successfully"});
}

TEST(LifecycleOpenTimeout, SetsTenTimesTheTicksAndRecordsAtLeastOneHundred) {
    struct Case {
        int32_t ticks;
        DWORD reply_ms;
        int32_t recorded;
    };
    // The port gets ten times the ticks in milliseconds, while the record is raised to at least
    // 100. So 99 ticks give 990 ms but are recorded as 100, and 150 give 1500 ms and stay 150. Ten
    // times INT32_MAX does not fit, so the reply time stops at 0x7FFFFFFF.
    const Case cases[] = {
        {40, 400, 100},         {150, 1500, 150},
        {100, 1000, 100},       {99, 990, 100},
        {0, 1000, 100},         {-20, 1000, 100},  // non-positive keeps what the open set
        {INT32_MIN, 1000, 100}, {INT32_MAX, 0x7FFFFFFF, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        FakePlatform fake;
        ConnectionContext context{};
        OpenParams p = OpenArgs("COM3", c.ticks);
        DriverRequest request{&context, FN_OPEN, 0, 0, &p};
        ASSERT_EQ(Dispatch(&request), RESULT_OK);
        EXPECT_EQ(fake.TimeoutsOf(fake.Opened(1)).ReadTotalTimeoutConstant, c.reply_ms);
        EXPECT_EQ(context.timeout, c.recorded);
    }
}

TEST_F(LifecycleTest, OpenWithEnableZeroWritesOnlyEnabled) {
    OpenFirst();
    const std::string before = Bytes();
    const size_t calls = fake.Calls().size();
    // With any other enable value this name would be refused, so RESULT_OK shows that enable is
    // examined before the name.
    const OpenParams p = OpenArgs(LONG_NAME, 150, 0, LINE_B);  // nothing of it but enable is looked at

    EXPECT_EQ(Run(FN_OPEN, &p), RESULT_OK);

    EXPECT_EQ(context.enabled, 0);
    // Undoes the one expected change, so that the byte comparison covers all the rest of the
    // context.
    context.enabled = 1;
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(fake.Calls().size(), calls);
    EXPECT_TRUE(fake.IsOpen(Handle()));
    EXPECT_TRUE(test::Logged().empty());
}

TEST_F(LifecycleTest, FailedOpenLogsAndKeepsTheOpenPort) {
    // 150 is used because a successful second open with 40 ticks would record 100, so a wrongly
    // updated timeout would show.
    const OpenParams first = OpenArgs("COM3", 150);
    ASSERT_EQ(Run(FN_OPEN, &first), RESULT_OK);
    test::ClearLog();
    fake.MakeAbsent("COM9");
    const OpenParams p = OpenArgs("COM9", 40, 5, LINE_B);

    EXPECT_EQ(Run(FN_OPEN, &p), RESULT_FAILED);

    EXPECT_EQ(test::Logged(), Lines{"DIVAV: Fail to open COM9"});
    EXPECT_EQ(Handle(), fake.Opened(1));
    EXPECT_TRUE(fake.IsOpen(Handle()));
    EXPECT_EQ(Device(), "COM3");
    EXPECT_TRUE(SameLine(context.port.line, LINE_A));
    EXPECT_EQ(context.timeout, 150);
    // The enable value is stored even though the open fails, and as given rather than reduced to
    // 1.
    EXPECT_EQ(context.enabled, 5);
}

// The new open is tried while the old handle is still held, and the fake admits one open per
// device, so the connection is blocked by its own port. The old handle must survive that.
TEST_F(LifecycleTest, OpenOfTheDeviceAlreadyOpenFails) {
    OpenFirst();
    const OpenParams p = OpenArgs("COM3");
    EXPECT_EQ(Run(FN_OPEN, &p), RESULT_FAILED);
    EXPECT_EQ(test::Logged(), Lines{"DIVAV: Fail to open COM3"});
    EXPECT_EQ(Handle(), fake.Opened(1));
    EXPECT_TRUE(fake.IsOpen(Handle()));
}

// Each operation that can open a port while another is open; none may leave the old handle open.
TEST(LifecycleReopen, ASuccessfulOpenClosesTheHandleItReplaces) {
    struct Case {
        const char* what;
        int32_t function;
        bool shared;  // the same device opened again, as Wine allows
    };
    // Connect and a reconfigure of the same device open the stored name without closing first, so
    // they succeed here only with shared opens. Reconfigure to another device closes first and has
    // its own test below.
    const Case cases[] = {
        {"open of another device", FN_OPEN, false},
        {"open of the same device", FN_OPEN, true},
        {"connect", FN_CONNECT, true},
        {"reconfigure, same device", FN_RECONFIGURE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        if (c.shared) {
            fake.AllowSharedOpens();
        }
        ConnectionContext context{};
        OpenParams first = OpenArgs("COM3");
        DriverRequest open{&context, FN_OPEN, 0, 0, &first};
        ASSERT_EQ(Dispatch(&open), RESULT_OK);
        OpenParams open_again = OpenArgs(c.shared ? "COM3" : "COM4");
        ReconfigureParams reconfigure = ReconfigureArgs("COM3");
        // Both arms need a common type, hence the cast to void pointer. Connect is handed the
        // reconfigure record too, but works without parameters.
        void* params = c.function == FN_OPEN ? static_cast<void*>(&open_again) : &reconfigure;
        DriverRequest again{&context, c.function, 0, 0, params};

        ASSERT_EQ(Dispatch(&again), RESULT_OK);

        EXPECT_EQ(context.port_handle, fake.Opened(2));
        EXPECT_TRUE(fake.IsOpen(fake.Opened(2)));
        EXPECT_FALSE(fake.IsOpen(fake.Opened(1)));
        // Counting the open handles also catches one that was opened and then lost without being
        // recorded.
        EXPECT_EQ(fake.OpenHandles().size(), 1u);
    }
}

TEST(LifecycleNames, ANameWithoutItsNulIsRefusedBeforeAnythingChanges) {
    // The field after the name: with a zero byte in it, a check that ran past the name would accept it; with
    // letters, the quoted name would grow.
    struct Case {
        int32_t function;
        int32_t next_field;
    };
    // 1 and 7 contain zero bytes and 0x41414141 has none. The open cases cannot use 0, because
    // enable zero succeeds before the name is looked at.
    const Case cases[] = {
        {FN_OPEN, 1}, {FN_OPEN, 0x41414141}, {FN_RECONFIGURE, 7}, {FN_RECONFIGURE, 0x41414141}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << ", then " << std::hex << c.next_field);
        FakePlatform fake;
        ConnectionContext context{};
        OpenParams first = OpenArgs("COM3", 150);
        DriverRequest open{&context, FN_OPEN, 0, 0, &first};
        ASSERT_EQ(Dispatch(&open), RESULT_OK);
        test::ClearLog();
        const std::string before(reinterpret_cast<const char*>(&context), sizeof context);
        const size_t calls = fake.Calls().size();
        // The varied field is enable for an open and the timeout for a reconfigure. The open's
        // timeout is filled with letters as well.
        OpenParams open_long = OpenArgs(LONG_NAME, 0x41414141, c.next_field);
        ReconfigureParams reconfigure_long = ReconfigureArgs(LONG_NAME, c.next_field);
        void* params = c.function == FN_OPEN ? static_cast<void*>(&open_long) : &reconfigure_long;
        DriverRequest request{&context, c.function, 0, 0, params};

        EXPECT_EQ(Dispatch(&request), RESULT_REJECTED);

        EXPECT_EQ(test::Logged(), Lines{LONG_NAME_MESSAGE});
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&context), sizeof context), before);
        EXPECT_EQ(fake.Calls().size(), calls);
    }
}

// The name is \\.\COM1234, four characters of prefix and seven of name, which leaves exactly one
// byte of the field for the NUL.
TEST_F(LifecycleTest, ElevenCharactersFit) {
    const OpenParams p = OpenArgs("\\\\.\\COM1234");
    EXPECT_EQ(Run(FN_OPEN, &p), RESULT_OK);
    EXPECT_EQ(fake.Calls("CreateFileA")[0].device, "\\\\.\\COM1234");
}

TEST_F(LifecycleTest, MissingPointersAreRejectedWithoutATrace) {
    OpenFirst();
    const std::string before = Bytes();
    const size_t calls = fake.Calls().size();
    const int32_t all[] = {FN_OPEN, FN_WARM_START, FN_SHUTDOWN, FN_DISCONNECT, FN_CONNECT, FN_RECONFIGURE};
    // Complete parameters, so the null context is the only possible reason for the rejections in
    // the first loop.
    const OpenParams open = OpenArgs("COM4");
    for (const int32_t function : all) {
        SCOPED_TRACE(function);
        DriverRequest no_context{nullptr, function, 0, 0, const_cast<OpenParams*>(&open)};
        EXPECT_EQ(Dispatch(&no_context), RESULT_REJECTED);
    }
    // Only these three read parameters. Shutdown, disconnect and connect work from the context
    // alone and accept null.
    for (const int32_t function : {FN_OPEN, FN_WARM_START, FN_RECONFIGURE}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(Run(function, nullptr), RESULT_REJECTED);
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(fake.Calls().size(), calls);
    EXPECT_TRUE(test::Logged().empty());
}

TEST_F(LifecycleTest, ClosingNeedsNoParameters) {
    OpenFirst();
    EXPECT_EQ(Run(FN_DISCONNECT, nullptr), RESULT_OK);
    EXPECT_EQ(Handle(), nullptr);
}

TEST(LifecycleClose, ShutdownAndDisconnectCloseAlike) {
    for (const int32_t function : {FN_SHUTDOWN, FN_DISCONNECT}) {
        SCOPED_TRACE(function);
        FakePlatform fake;
        ConnectionContext context{};
        OpenParams p = OpenArgs("COM3");
        DriverRequest open{&context, FN_OPEN, 0, 0, &p};
        ASSERT_EQ(Dispatch(&open), RESULT_OK);
        test::ClearLog();
        DriverRequest close{&context, function, 0, 0, nullptr};

        // Refuses one close only, so the same request succeeds when it is sent again.
        fake.FailNext("CloseHandle");
        EXPECT_EQ(Dispatch(&close), RESULT_FAILED);
        // The handle is kept after a refused close. Clearing it would leave the port open with
        // nothing left to close it by.
        EXPECT_EQ(context.port_handle, fake.Opened(1));
        EXPECT_TRUE(fake.IsOpen(fake.Opened(1)));

        EXPECT_EQ(Dispatch(&close), RESULT_OK);
        EXPECT_EQ(context.port_handle, nullptr);
        EXPECT_FALSE(fake.IsOpen(fake.Opened(1)));

        EXPECT_EQ(Dispatch(&close), RESULT_OK);  // nothing left to close
        // One refused call and one that worked. The third request finds a null handle and makes no
        // call.
        EXPECT_EQ(fake.Count("CloseHandle"), 2);
        EXPECT_TRUE(test::Logged().empty());
    }
}

TEST_F(LifecycleTest, WarmStartDiscardsPendingInputAndLogs) {
    OpenFirst();
    fake.Arrive("stale");
    const WarmStartParams p{7};
    EXPECT_EQ(Run(FN_WARM_START, &p), RESULT_OK);
    EXPECT_EQ(fake.Pending(), 0u);
    EXPECT_EQ(test::Logged(), Lines{"DIVAV: PLC 7. Warm Start "});

    fake.Arrive(std::string(600, 'x'));
    // The count so far plus two picks the second read of the coming drain, so the failure arrives
    // after one read has gone through.
    fake.Fail("ReadFile", fake.Count("ReadFile") + 2);
    EXPECT_EQ(Run(FN_WARM_START, &p), RESULT_OK);  // a failed drain changes nothing
}

// With a null handle there is nothing to drain, so the platform is not called, yet the result is
// still OK. The number is logged as given, even when negative.
TEST_F(LifecycleTest, WarmStartOnAClosedConnectionOnlyLogs) {
    const WarmStartParams p{-3};
    EXPECT_EQ(Run(FN_WARM_START, &p), RESULT_OK);
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(test::Logged(), Lines{"DIVAV: PLC -3. Warm Start "});
}

TEST_F(LifecycleTest, ConnectReopensTheStoredPortAtOneSecond) {
    OpenFirst();
    const DCB first = fake.StateOf(Handle());
    // An open with enable 0 changes only the enabled field, so the 1 expected after the connect
    // must have been written by the connect.
    const OpenParams disable = OpenArgs("COM3", 40, 0);
    ASSERT_EQ(Run(FN_OPEN, &disable), RESULT_OK);
    ASSERT_EQ(Run(FN_DISCONNECT), RESULT_OK);

    EXPECT_EQ(Run(FN_CONNECT), RESULT_OK);

    EXPECT_EQ(Handle(), fake.Opened(2));
    EXPECT_EQ(fake.Calls("CreateFileA")[1].device, "COM3");
    // The second open must rebuild the same port state from the stored settings, byte for byte.
    EXPECT_EQ(std::memcmp(&fake.Calls("SetCommState")[1].dcb, &first, sizeof first), 0);
    // The first open set 400 ms from its 40 ticks. Connect uses 1000 ms regardless and leaves the
    // recorded timeout at 100.
    EXPECT_EQ(fake.TimeoutsOf(Handle()).ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(context.enabled, 1);
    EXPECT_EQ(context.timeout, 100);
    EXPECT_TRUE(test::Logged().empty());
}

TEST_F(LifecycleTest, FailedConnectIsSilentAndChangesNothing) {
    OpenFirst();
    // Still open: the device admits one open only.
    const std::string before = Bytes();
    EXPECT_EQ(Run(FN_CONNECT), RESULT_FAILED);
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(fake.IsOpen(Handle()));

    ASSERT_EQ(Run(FN_DISCONNECT), RESULT_OK);
    fake.MakeAbsent("COM3");
    // A successful connect would set this to 1, so the 0 checked below shows that a failed one
    // does not touch it.
    context.enabled = 0;
    EXPECT_EQ(Run(FN_CONNECT), RESULT_FAILED);
    EXPECT_EQ(Handle(), nullptr);
    EXPECT_EQ(context.enabled, 0);
    EXPECT_TRUE(test::Logged().empty());
}

TEST_F(LifecycleTest, ReconfigureToAnotherDeviceClosesTheFirstBeforeOpening) {
    OpenFirst();
    const HANDLE first = Handle();
    // A value no open in this test stores, to show that reconfigure, unlike connect, leaves the
    // field alone.
    context.enabled = 3;
    const ReconfigureParams p = ReconfigureArgs("COM4", 250, LINE_B);

    EXPECT_EQ(Run(FN_RECONFIGURE, &p), RESULT_OK);

    EXPECT_FALSE(fake.IsOpen(first));
    // The old port has to be released before the new one is requested. That the close happened at
    // all is shown by the check above.
    EXPECT_LT(Position("CloseHandle", first), Position("CreateFileA", nullptr, "COM4"));
    EXPECT_EQ(Handle(), fake.Opened(2));
    EXPECT_EQ(Device(), "COM4");
    EXPECT_TRUE(SameLine(context.port.line, LINE_B));
    EXPECT_EQ(context.port.line_flags, 8);
    EXPECT_EQ(context.timeout, 250);
    EXPECT_EQ(context.enabled, 3);
    // The 250 given is only recorded. The port itself gets the fixed 1000 ms.
    EXPECT_EQ(fake.TimeoutsOf(Handle()).ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(fake.StateOf(Handle()).BaudRate, 19200u);
    EXPECT_TRUE(test::Logged().empty());
}

TEST_F(LifecycleTest, ReconfigureRecordsANonZeroTimeoutWithNoMinimum) {
    OpenFirst();
    struct Case {
        const char* device;
        int32_t given;
        int32_t recorded;
    };
    // The order matters, because each case starts from the timeout the last one left: 0 keeps the
    // 100 from the first open, 5 and -3 are stored as they are, and the final 0 keeps -3.
    const Case cases[] = {{"COM4", 0, 100}, {"COM5", 5, 5}, {"COM6", -3, -3}, {"COM7", 0, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const ReconfigureParams p = ReconfigureArgs(c.device, c.given);
        ASSERT_EQ(Run(FN_RECONFIGURE, &p), RESULT_OK);
        EXPECT_EQ(context.timeout, c.recorded);
        EXPECT_EQ(fake.TimeoutsOf(Handle()).ReadTotalTimeoutConstant, 1000u);
    }
}

// Because the name matches the open device, reconfigure does not close it first. The exclusive
// fake then refuses the second open, and the connection keeps its working handle.
TEST_F(LifecycleTest, ReconfigureOfTheOpenDeviceTriesWhileItStaysOpen) {
    OpenFirst();
    const ReconfigureParams p = ReconfigureArgs("COM3", 0, LINE_B);

    EXPECT_EQ(Run(FN_RECONFIGURE, &p), RESULT_FAILED);

    EXPECT_EQ(fake.Count("CloseHandle"), 0);
    EXPECT_EQ(Handle(), fake.Opened(1));
    EXPECT_TRUE(fake.IsOpen(Handle()));
    EXPECT_TRUE(SameLine(context.port.line, LINE_B));  // the new settings are kept even so
    EXPECT_TRUE(test::Logged().empty());
}

// A refused close does not stop the reconfigure. The old handle is still open when COM4 opens, and
// a second close, made when the new handle replaces it, succeeds.
TEST_F(LifecycleTest, ReconfigureOpensEvenIfClosingTheOldPortWasRefused) {
    OpenFirst();
    const HANDLE first = Handle();
    fake.FailNext("CloseHandle");
    const ReconfigureParams p = ReconfigureArgs("COM4");

    EXPECT_EQ(Run(FN_RECONFIGURE, &p), RESULT_OK);

    EXPECT_EQ(Handle(), fake.Opened(2));
    EXPECT_FALSE(fake.IsOpen(first));  // let go once the new handle was in place
}

TEST_F(LifecycleTest, ReconfigureToADeviceThatWillNotOpenIsSilent) {
    OpenFirst();
    fake.MakeAbsent("COM9");
    const ReconfigureParams p = ReconfigureArgs("COM9");
    EXPECT_EQ(Run(FN_RECONFIGURE, &p), RESULT_FAILED);
    // The old port was closed before the attempt, so failure leaves the connection closed under
    // the new name. A failed open, by contrast, keeps the old port and name.
    EXPECT_EQ(Handle(), nullptr);
    EXPECT_EQ(Device(), "COM9");
    EXPECT_TRUE(fake.OpenHandles().empty());
    EXPECT_TRUE(test::Logged().empty());
}

TEST_F(LifecycleTest, ReconfigureKeepsTheStoredLineFlags) {
    // Set by hand on a closed connection, because an open would overwrite it with 8. The DTR
    // setting checked below shows that the stored value is the one applied to the port.
    context.port.line_flags = 0x0101;
    const ReconfigureParams p = ReconfigureArgs("COM4");
    ASSERT_EQ(Run(FN_RECONFIGURE, &p), RESULT_OK);
    EXPECT_EQ(context.port.line_flags, 0x0101);
    EXPECT_EQ(fake.StateOf(Handle()).fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
}

}  // namespace
}  // namespace zorfr
