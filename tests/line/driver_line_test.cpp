// The real driver on real pty lines: the test is both the host (through ZorMain) and the panel (the peer
// end as a second COM port). Exchanges on the handle the driver stored use the serial layer linked in here.
// Line 1: exchanges and reply timeouts; line 2: a second device; line 3: a termios reporter on its peer end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "serial/serial_port.h"
#include "tests/support/driver_host.h"
#include "tests/support/driver_loader.h"
#include "tests/support/handles.h"
#include "tests/support/line_peer.h"
#include "tests/support/lines.h"
#include "tests/support/log_recorder.h"
#include "tests/support/stopwatch.h"
#include "tests/support/wait_until.h"

namespace zorfr::test {
namespace {

class DriverLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LinesAreUp(3));
        ASSERT_NE(DriverEntry(), nullptr);
        ClearLog();
    }
    void TearDown() override { host.Disconnect(); }

    // The driver's handle in the form the serial layer's exchanges take.
    ConnectionContext& Connection() {
        connection.port_handle = host.Handle();
        return connection;
    }
    // How long a reply that never comes is waited for.
    double MeasureSilentReply() {
        char reply[5];
        Stopwatch watch;
        EXPECT_FALSE(ReceiveReply(Connection(), reply, sizeof reply));
        return watch.Milliseconds();
    }

    DriverHost host;
    ConnectionContext connection{};
};

TEST_F(DriverLineTest, OpenLogsTheDeviceItOpened) {
    const std::string com = LineVariable(1, "COM");
    ASSERT_EQ(host.Open(com, 40, {9600}), OK);
    EXPECT_EQ(Logged(), std::vector<std::string>{"DIVAV: Driver for " + com + " loaded successfully"});
    EXPECT_TRUE(IsOpenHandle(host.Handle()));
}

TEST_F(DriverLineTest, ReplyTimeoutIsTenTimesTheTicksAfterOpenAndOneSecondAfterConnect) {
    ASSERT_EQ(host.Open(LineVariable(1, "COM"), 40, {9600}), OK);
    EXPECT_EQ(ReplyTimeoutOf(host.Handle()), 400u);
    const double after_open = MeasureSilentReply();

    ASSERT_EQ(host.Disconnect(), OK);
    ASSERT_EQ(host.Connect(), OK);
    EXPECT_EQ(host.Enabled(), 1);
    EXPECT_EQ(ReplyTimeoutOf(host.Handle()), 1000u);
    const double after_connect = MeasureSilentReply();

    std::printf("silent reply waited %.0f ms after open (40 ticks), %.0f ms after connect\n", after_open,
                after_connect);
    EXPECT_GT(after_open, 300);
    EXPECT_LT(after_open, 900);
    EXPECT_GT(after_connect, 800);
    EXPECT_LT(after_connect, 2500);
}

TEST_F(DriverLineTest, ConnectAfterDisconnectKeepsTheLineSettings) {
    ASSERT_EQ(host.Open(LineVariable(1, "COM"), 40, {2400}), OK);
    ASSERT_EQ(host.Disconnect(), OK);
    ASSERT_EQ(host.Connect(), OK);
    DCB state{};
    state.DCBlength = sizeof state;
    ASSERT_TRUE(GetCommState(host.Handle(), &state));
    EXPECT_EQ(state.BaudRate, 2400u);
}

TEST_F(DriverLineTest, StaleInputIsDiscardedBeforeACommand) {
    LinePeer panel(1);
    ASSERT_TRUE(panel.IsOpen());
    ASSERT_EQ(host.Open(LineVariable(1, "COM"), 100, {9600}), OK);
    panel.Write("late reply");
    ASSERT_TRUE(WaitUntil([&] { return BytesWaiting(host.Handle()) == 10; }))
        << "the stale bytes should be waiting before the command";

    ASSERT_TRUE(SendCommand(Connection(), "#01TD", 5));
    EXPECT_EQ(panel.Read(5), "#01TD");
    panel.Write("180\r\n");
    char reply[6] = {};
    ASSERT_TRUE(ReceiveReply(Connection(), reply, 5));
    EXPECT_STREQ(reply, "180\r\n");
    EXPECT_EQ(ReplyTimeoutOf(host.Handle()), 1000u);  // the drain put it back
}

TEST_F(DriverLineTest, AReplyInTwoPiecesIsAssembledAndAShortOneFails) {
    LinePeer panel(1);
    ASSERT_TRUE(panel.IsOpen());
    ASSERT_EQ(host.Open(LineVariable(1, "COM"), 50, {9600}), OK);
    ASSERT_TRUE(SendCommand(Connection(), "#01I", 4));
    ASSERT_EQ(panel.Read(4), "#01I");

    // The second piece goes once the driver's read has taken the first, well inside the 500 ms timeout.
    std::thread answer([&] {
        panel.Write("090RRR");
        WaitUntil([&] { return BytesWaiting(host.Handle()) == 0; });
        panel.Write("N340\r\n");
    });
    char reply[13] = {};
    const bool whole = ReceiveReply(Connection(), reply, 12);
    answer.join();
    EXPECT_TRUE(whole);
    EXPECT_STREQ(reply, "090RRRN340\r\n");

    panel.Write("09");
    EXPECT_FALSE(ReceiveReply(Connection(), reply, 12));
}

// Every way of opening over an open port leaves one handle: the old one is let go. A connect reopens the
// port the connection holds, which Windows refuses (share mode 0, the connection keeps its port) and Wine
// allows (the connection moves to the new handle): either way commands still reach line 1.
TEST_F(DriverLineTest, OpeningOverAnOpenPortKeepsOneHandle) {
    struct Case {
        const char* what;
        int32_t function;
        int line;  // where commands go afterwards
        std::set<int32_t> results;
    };
    const Case cases[] = {
        {"open of another line", OPEN, 2, {OK}},
        {"connect", CONNECT, 1, {OK, FAILED}},
        {"reconfigure to another line", RECONFIGURE, 2, {OK}},
    };
    LinePeer first_panel(1), second_panel(2);
    ASSERT_TRUE(first_panel.IsOpen() && second_panel.IsOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = OpenHandleCount();
        ASSERT_EQ(host.Open(LineVariable(1, "COM"), 40, {9600}), OK);
        ASSERT_EQ(OpenHandleCount(), before + 1);

        const std::string second = LineVariable(2, "COM");
        const int32_t result = c.function == OPEN          ? host.Open(second, 40, {19200})
                               : c.function == RECONFIGURE ? host.Reconfigure(second, 0, {19200})
                                                           : host.Connect();
        EXPECT_TRUE(c.results.count(result)) << "result " << result;

        EXPECT_EQ(OpenHandleCount(), before + 1);
        ASSERT_TRUE(SendCommand(Connection(), "#02A", 4));
        EXPECT_EQ((c.line == 1 ? first_panel : second_panel).Read(4), "#02A");
        ASSERT_EQ(host.Disconnect(), OK);
        EXPECT_EQ(OpenHandleCount(), before);
    }
}

// Ten times 300,000,000 ticks is more than 2^31 ms, which serial drivers read as "return at once": the
// timeout saturates below that, so the read still waits for a panel that answers late.
TEST_F(DriverLineTest, AHugeReplyTimeoutStillWaitsForALateReply) {
    LinePeer panel(1);
    ASSERT_TRUE(panel.IsOpen());
    ASSERT_EQ(host.Open(LineVariable(1, "COM"), 300000000, {9600}), OK);
    EXPECT_EQ(ReplyTimeoutOf(host.Handle()), 0x7FFFFFFFu);
    ClearLog();

    std::string command;
    std::thread late([&] {
        command = panel.Read(5);
        Sleep(300);
        panel.Write("180\r\n");
    });
    GateValue value{};
    Stopwatch watch;
    const int32_t result = host.Read("01T4", value);
    const double waited = watch.Milliseconds();
    late.join();

    std::printf("a reply 300 ms late came after %.0f ms\n", waited);
    EXPECT_EQ(command, "#01TP");
    EXPECT_EQ(result, OK);
    EXPECT_EQ(value.Single(), 180);
    EXPECT_TRUE(Logged().empty());
}

// A device that never stops sending (a babbling adapter, a wrong device on the port) gets at most 8 KiB
// drained before each command, then the request goes on as usual: it cannot hold the host. The babble stops
// by itself after a while, so a drain without that bound fails here instead of hanging.
TEST_F(DriverLineTest, ALineThatNeverStopsSendingCannotHoldARead) {
    constexpr double BABBLE_MS = 20000;
    constexpr double BOUND_MS = 5000;  // far above the tens of ms the read takes, far below the babble
    LinePeer babbler(2);
    ASSERT_TRUE(babbler.IsOpen());
    ASSERT_EQ(host.Open(LineVariable(2, "COM"), 10, {9600}), OK);
    std::atomic<bool> stop{false}, stopped{false};
    const std::string noise(512, '~');
    std::thread babble([&] {
        for (Stopwatch running; !stop && running.Milliseconds() < BABBLE_MS;) {
            babbler.Write(noise);
        }
        stopped = true;
    });
    // Noise is waiting before the read starts (an EXPECT: the babbler must be stopped either way).
    EXPECT_TRUE(WaitUntil([&] { return BytesWaiting(host.Handle()) >= noise.size(); }));
    GateValue value{};
    value.SetSingle(4321);
    Stopwatch watch;
    const int32_t result = host.Read("01T1", value);
    const double took = watch.Milliseconds();
    stop = true;
    // The babbler may be blocked on a full line: reading lets its last write go out.
    char sink[512];
    for (uint32_t got = 0; !stopped;) {
        SerialRead(host.Handle(), sink, sizeof sink, &got);
    }
    babble.join();

    std::printf("a read on a line that never stops sending took %.0f ms\n", took);
    EXPECT_LT(took, BOUND_MS);
    EXPECT_EQ(result, OK) << "the babble's bytes pass for a reply, which does not convert";
    EXPECT_EQ(value.Single(), 4321);
}

// Words of `stty -a` for the driver's end of line 3, as the reporter on its peer end sends them.
std::set<std::string> TermiosOfLine3(HANDLE driver_end) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint32_t written = 0;
        SerialWrite(driver_end, "?", 1, &written);
        std::string text;
        char c = 0;
        uint32_t got = 0;
        while (SerialRead(driver_end, &c, 1, &got) == SERIAL_OK && c != '\n') {
            text += c;
        }
        if (!text.empty()) {
            std::printf("line 3 termios: %s\n", text.c_str());
            std::istringstream words(text);
            std::set<std::string> out;
            for (std::string w; words >> w;) {
                out.insert(w.back() == ';' ? w.substr(0, w.size() - 1) : w);
            }
            return out;
        }
    }
    return {};
}

// A pty forces eight data bits and drops "parity enabled", and has no DTR or RTS; the rest shows.
TEST_F(DriverLineTest, OpenAppliesTheLineSettingsToTheTty) {
    ASSERT_EQ(host.Open(LineVariable(3, "COM"), 100, {4800, 7, 2, 1}), OK);
    const std::set<std::string> termios = TermiosOfLine3(host.Handle());
    ASSERT_FALSE(termios.empty()) << "no answer from the termios reporter";
    EXPECT_TRUE(termios.count("4800"));
    for (const char* word : {"cstopb", "parodd", "inpck", "-crtscts", "-ixon", "-ixoff"}) {
        EXPECT_TRUE(termios.count(word)) << word;
    }
}

}  // namespace
}  // namespace zorfr::test
