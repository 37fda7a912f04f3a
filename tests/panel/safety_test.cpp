// Only a write of 0 or 1 to a start/stop gate may put a start or stop command on the line. Every other
// request, with any gate words and any value, must not.
#include <string>

#include "tests/panel/panel_fixture.h"

namespace zorfr::test {
namespace {

// '#', two digits, 'R' or 'S', two digits: a start or a stop.
bool HasStartStop(const std::string& bytes) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i + 6 <= bytes.size(); ++i) {
        if (bytes[i] == '#' && digit(bytes[i + 1]) && digit(bytes[i + 2]) &&
            (bytes[i + 3] == 'R' || bytes[i + 3] == 'S') && digit(bytes[i + 4]) && digit(bytes[i + 5])) {
            return true;
        }
    }
    return false;
}

class SafetyTest : public PanelTest {
  protected:
    // Connection requests given a gate record may close or replace the port; later cases need it open.
    void KeepOpen() {
        if (context.port_handle == nullptr || !fake.IsOpen(context.port_handle)) {
            context = ConnectionContext{};
            SetUp();
        }
    }
};

TEST_F(SafetyTest, NoOtherRequestSendsAStartOrStop) {
    const char types[] = {'I', 'P', 'T', 'S', 'A', 'R', 'X', 'D', '#', 0};
    const int32_t indices[] = {-16, 0, 1, 2, 4, 5, 6, 7, 9, 82, 83};
    const uint16_t values[] = {0, 1, 2, 0xFFFF};
    for (int32_t function = -1; function <= 15; ++function) {
        for (char type : types) {
            for (int32_t index : indices) {
                for (uint16_t v : values) {
                    const size_t before = fake.Written().size();
                    ValueBuffer value;
                    value.SetSingle(v);
                    Gate(function, "05R", GateAddress{5, type, index, 255, 16}, value);
                    KeepOpen();
                    const std::string sent = fake.Written().substr(before);
                    const bool allowed = function == FN_WRITE && type == 'R' && v <= 1;
                    ASSERT_EQ(HasStartStop(sent), allowed)
                        << "function " << function << " type " << type << " index " << index << " value " << v
                        << " sent '" << sent << "'";
                }
            }
        }
    }
}

// A connection whose port was never opened, or was closed, holds a null handle: its gate requests fail as a
// silent panel's would, with no system call on that handle (and no pause before a read that cannot happen).
TEST_F(SafetyTest, NoPortOpenFailsAtOnceWithoutASystemCall) {
    struct Case {
        int32_t function;
        const char* address;
        const char* message;
    };
    const Case cases[] = {
        {FN_READ, "05t2", "DIVAV: Read Failed. GAS = 05T2 rc = 2"},
        {FN_READ_BLOCK, "05s1", "DIVAV: Block Read Failed. GAS = 05S1 rc = 2"},
        {FN_WRITE, "05r", "DIVAV: Write failed. GAS=05R rc = 2"},
    };
    DriverRequest close{&context, FN_DISCONNECT, 0, 0, nullptr};
    ASSERT_EQ(Dispatch(&close), RESULT_OK);
    const ConnectionContext closed = context;
    for (const ConnectionContext& start : {closed, ConnectionContext{}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.address << (start.port.device_name[0] ? " closed" : " never opened"));
            context = start;
            ClearLog();
            const size_t before = fake.Calls().size();
            ValueBuffer value;
            value.SetSingle(1);
            EXPECT_EQ(Gate(c.function, c.address, value), RESULT_FAILED);
            EXPECT_EQ(Logged(), Lines{c.message});
            EXPECT_EQ(fake.Calls().size(), before);
        }
    }
}

}  // namespace
}  // namespace zorfr::test
