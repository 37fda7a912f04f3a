// Opening a serial device: what is asked of the system, what the line state becomes, and that every
// failure leaves no handle behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "tests/support/fake_platform.h"

namespace zorfr {
namespace {

using test::Call;
using test::FakePlatform;
using Names = std::vector<std::string>;

// Opens on a fake that records each system call. The defaults of Open are the usual case, a COM
// port with line flags 8, and a test overrides just what it examines.
class SerialOpenTest : public ::testing::Test {
  protected:
    SerialStatus Open(const char* name = "COM3", uint16_t line_flags = 8) {
        return SerialOpen(name, line, line_flags, &handle);
    }

    FakePlatform fake;
    // Baud above 32767 shows zero extension; high bytes in the 16-bit codes show that only the low byte
    // counts.
    LineSettings line{57600, 0x0107, 0x0102, 0x0101};
    // Null to begin with, so whatever a test finds here afterwards was stored by SerialOpen.
    SerialHandle handle = nullptr;
};

TEST_F(SerialOpenTest, OpensExclusivelyAndConfiguresInOrder) {
    ASSERT_EQ(Open(), SERIAL_OK);

    // The state is read first because SetCommState writes back a changed copy of it. The queue
    // sizes come last, and as the only step whose refusal does not fail the open.
    EXPECT_EQ(fake.Names(),
              (Names{"CreateFileA", "GetCommState", "SetCommTimeouts", "SetCommState", "SetupComm"}));
    const Call open = fake.Calls("CreateFileA")[0];
    EXPECT_EQ(open.device, "COM3");
    EXPECT_EQ(open.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
    // Share mode 0 gives exclusive use: a second open of the port is refused while this handle
    // lives.
    EXPECT_EQ(open.share, 0u);
    EXPECT_EQ(open.creation, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(open.attributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(handle, open.handle);
    EXPECT_TRUE(fake.IsOpen(handle));
    // Windows expects the caller to fill in DCBlength, the structure's size, before asking for the
    // state.
    EXPECT_EQ(fake.Calls("GetCommState")[0].dcb.DCBlength, 28u);

    // With the interval and the multiplier at zero, a read waits at most the constant 1000 ms,
    // however many bytes it asks for. Zeros in both write fields mean that writes have no timeout.
    const COMMTIMEOUTS t = fake.Calls("SetCommTimeouts")[0].timeouts;
    EXPECT_EQ(t.ReadIntervalTimeout, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);

    const Call queues = fake.Calls("SetupComm")[0];
    EXPECT_EQ(queues.size, 1200u);
    EXPECT_EQ(queues.size_out, 1200u);
}

TEST_F(SerialOpenTest, SetsLineAndClearsFlowControlKeepingTheRest) {
    ASSERT_EQ(Open(), SERIAL_OK);
    // What GetCommState handed out. Comparing the written state with it shows that the open edits
    // the driver's settings and does not start from an empty structure.
    const DCB& was = fake.reported_state;
    const DCB set = fake.Calls("SetCommState")[0].dcb;

    EXPECT_EQ(set.BaudRate, 57600u);
    // Only the low bytes are used: 0x0107 gives 7 data bits, 0x0102 gives 2, which is TWOSTOPBITS,
    // and 0x0101 gives 1, which is ODDPARITY. A sign-extended 57600 would have become 4294959360.
    EXPECT_EQ(set.ByteSize, 7);
    EXPECT_EQ(set.StopBits, TWOSTOPBITS);
    EXPECT_EQ(set.Parity, ODDPARITY);
    EXPECT_EQ(set.fBinary, 1u);
    EXPECT_EQ(set.fParity, 1u);
    // These DCB flags are bit-fields, so their values are copied out and paired with a name for
    // the failure message.
    const std::vector<std::pair<const char*, DWORD>> cleared = {
        {"fOutxCtsFlow", set.fOutxCtsFlow},
        {"fOutxDsrFlow", set.fOutxDsrFlow},
        {"fDsrSensitivity", set.fDsrSensitivity},
        {"fOutX", set.fOutX},
        {"fInX", set.fInX},
        {"fErrorChar", set.fErrorChar},
        {"fNull", set.fNull},
        {"fAbortOnError", set.fAbortOnError},
    };
    for (const auto& [field, value] : cleared) {
        EXPECT_EQ(value, 0u) << field;
    }
    EXPECT_EQ(set.fTXContinueOnXoff, was.fTXContinueOnXoff);
    EXPECT_EQ(set.XonLim, was.XonLim);
    EXPECT_EQ(set.XoffLim, was.XoffLim);
    EXPECT_EQ(set.XonChar, was.XonChar);
    EXPECT_EQ(set.XoffChar, was.XoffChar);
    EXPECT_EQ(set.ErrorChar, was.ErrorChar);
    EXPECT_EQ(set.EofChar, was.EofChar);
    EXPECT_EQ(set.EvtChar, was.EvtChar);
    EXPECT_EQ(set.fDummy2, was.fDummy2);
    EXPECT_EQ(set.wReserved, was.wReserved);
    EXPECT_EQ(set.wReserved1, was.wReserved1);
}

TEST_F(SerialOpenTest, NullDeviceSkipsLineStateAndTimeouts) {
    ASSERT_EQ(Open("NUL"), SERIAL_OK);
    // The null device has no line to configure, so opening it is the whole job and the queue sizes
    // are skipped as well.
    EXPECT_EQ(fake.Names(), Names{"CreateFileA"});
    EXPECT_TRUE(fake.IsOpen(handle));
}

TEST_F(SerialOpenTest, NullDeviceNameIsCaseSensitive) {
    // In lower case the name takes the ordinary path and gets its line configured.
    ASSERT_EQ(Open("nul"), SERIAL_OK);
    EXPECT_EQ(fake.Count("SetCommState"), 1);
}

// A failing step ends the sequence: nothing after it is called except CloseHandle, and not even
// that when CreateFileA gave no handle. SERIAL_OPEN_FAILED stands for two causes, a refused
// CreateFileA and a refused SetCommTimeouts, so the status alone does not name the step.
TEST(SerialOpenFailure, EachFailingStepReleasesTheHandle) {
    struct Case {
        const char* failing;
        SerialStatus status;
        Names calls;
    };
    const Case cases[] = {
        {"CreateFileA", SERIAL_OPEN_FAILED, {"CreateFileA"}},
        {"GetCommState", SERIAL_NO_STATE, {"CreateFileA", "GetCommState", "CloseHandle"}},
        {"SetCommTimeouts",
         SERIAL_OPEN_FAILED,
         {"CreateFileA", "GetCommState", "SetCommTimeouts", "CloseHandle"}},
        {"SetCommState",
         SERIAL_SET_STATE_FAILED,
         {"CreateFileA", "GetCommState", "SetCommTimeouts", "SetCommState", "CloseHandle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakePlatform fake;
        fake.FailNext(c.failing);
        SerialHandle handle = nullptr;
        EXPECT_EQ(SerialOpen("COM3", LineSettings{9600, 8, 0, 0}, 8, &handle), c.status);
        EXPECT_EQ(fake.Names(), c.calls);
        EXPECT_TRUE(fake.OpenHandles().empty());
    }
}

TEST_F(SerialOpenTest, AbsentDeviceGivesOpenFailedAndTheInvalidHandle) {
    fake.MakeAbsent("COM9");
    EXPECT_EQ(Open("COM9"), SERIAL_OPEN_FAILED);
    // The out parameter is written on failure too. INVALID_HANDLE_VALUE is not null, so a caller
    // has to go by the status and not by a null check.
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
}

TEST_F(SerialOpenTest, DeviceAlreadyOpenGivesOpenFailed) {
    ASSERT_EQ(Open(), SERIAL_OK);
    SerialHandle second = nullptr;
    EXPECT_EQ(SerialOpen("COM3", line, 8, &second), SERIAL_OPEN_FAILED);
    // The refused second open must not disturb the first handle.
    EXPECT_TRUE(fake.IsOpen(handle));
}

TEST_F(SerialOpenTest, RefusedQueueSizesAreIgnored) {
    fake.FailNext("SetupComm");
    EXPECT_EQ(Open(), SERIAL_OK);
    EXPECT_TRUE(fake.IsOpen(handle));
}

// For each control the plain enable bits win. DTR: 0x0001 or 0x0100 enables, otherwise 0x8000
// selects handshake. RTS: 0x0002 or 0x0200 enables, otherwise 0x1000 selects handshake, otherwise
// 0x2000 selects toggle. With none of its bits set a control is disabled. So 0x3000 is handshake,
// as 0x1000 outranks 0x2000, and 0x2002 is enable.
TEST(SerialOpenLineFlags, ChooseModemLineControls) {
    struct Case {
        uint16_t flags;
        DWORD dtr;
        DWORD rts;
    };
    const Case cases[] = {
        {0x0000, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE},
        {0x0008, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE},  // what a connection stores
        {0x0001, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE},
        {0x0100, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE},
        {0x8000, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_DISABLE},
        {0x8100, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE},
        {0x0002, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE},
        {0x0200, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE},
        {0x1000, DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE},
        {0x2000, DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE},
        {0x3000, DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE},
        {0x2002, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE},
        {0x9000, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE},
        {0x4CF4, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE},  // every bit that means nothing
        {0xFFFF, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line flags 0x" << std::hex << c.flags);
        FakePlatform fake;
        SerialHandle handle = nullptr;
        ASSERT_EQ(SerialOpen("COM3", LineSettings{9600, 8, 0, 0}, c.flags, &handle), SERIAL_OK);
        const DCB set = fake.Calls("SetCommState")[0].dcb;
        EXPECT_EQ(set.fDtrControl, c.dtr);
        EXPECT_EQ(set.fRtsControl, c.rts);
    }
}

}  // namespace
}  // namespace zorfr
