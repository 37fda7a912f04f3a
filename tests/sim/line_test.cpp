// Drives the real zorfr-sim through a socat pty pair: what the driver would see on the line, and what a
// script sees on the control channel.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "processes.h"
#include "tests/support/panel_screen.h"
#include "tests/support/wait_until.h"

namespace zorfr::sim::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using zorfr::test::panel_screen::AnnunciatorAt;
using zorfr::test::panel_screen::SETPOINTS;
constexpr std::size_t SCREEN_BYTES = zorfr::test::panel_screen::BYTES;

class SimLineTest : public ::testing::Test {
  protected:
    // Starts the simulator on end a of a fresh pty pair with `options`; the test talks on end b.
    void Start(std::vector<std::string> options, bool stdin_pipe = false) {
        line_ = std::make_unique<PtyPair>(dir_.path(), "line");
        ASSERT_FALSE(line_->a.empty());
        std::vector<std::string> argv = {ZORFR_SIM_PROGRAM, "--port", line_->a, "--pid-file", PidFile()};
        argv.insert(argv.end(), options.begin(), options.end());
        sim_ = Child(argv, {stdin_pipe, Out(), Err()});
        ASSERT_TRUE(WaitForFile(PidFile(), 5s)) << "the simulator did not come up: " << ReadFile(Err());
        EXPECT_EQ(std::stoi(ReadFile(PidFile())), sim_.pid());
        peer_ = std::make_unique<Peer>(line_->b);
        ASSERT_TRUE(peer_->ok());
    }

    std::string Ask(const std::string& command, std::size_t reply_length) {
        peer_->Send(command);
        return peer_->Read(reply_length, 2s);
    }

    // The next answer line of the control channel on standard output (trace and ready lines skipped).
    std::string ControlAnswer() {
        std::string answer = "(no answer)";
        zorfr::test::WaitUntil([&] {
            const std::string out = ReadFile(Out());
            std::size_t start = 0;
            for (std::size_t index = 0, end = out.find('\n'); end != std::string::npos;
                 ++index, start = end + 1, end = out.find('\n', start)) {
                const std::string line = out.substr(start, end - start);
                if (index >= lines_read_) {
                    lines_read_ = index + 1;
                    if (line.starts_with("OK") || line.starts_with("ERR")) {
                        answer = line;
                        return true;
                    }
                }
            }
            return false;
        });
        return answer;
    }

    // Whether a line of the simulator's standard output (its trace) matches `pattern`, within the deadline.
    bool TraceShows(const std::string& pattern) {
        const std::regex line(std::string("(^|\n)") + pattern + "\n");
        return zorfr::test::WaitUntil([&] { return std::regex_search(ReadFile(Out()), line); });
    }

    std::string Control(const std::string& line) {
        sim_.Send(line + "\n");
        return ControlAnswer();
    }

    // Waits until the simulator's standard output (its trace) holds `text`.
    bool WaitForOut(const std::string& text) {
        return zorfr::test::WaitUntil([&] { return ReadFile(Out()).find(text) != std::string::npos; });
    }

    std::string PidFile() const { return dir_.path() + "/sim.pid"; }
    std::string Out() const { return dir_.path() + "/sim.out"; }
    std::string Err() const { return dir_.path() + "/sim.err"; }

    // Declared in this order so the simulator stops before its line goes, and both before the folder.
    TempDir dir_;
    std::unique_ptr<PtyPair> line_;
    Child sim_;
    std::unique_ptr<Peer> peer_;
    std::size_t lines_read_ = 0;
};

TEST_F(SimLineTest, RepliesByteExact) {
    Start({"--panels", "1,5", "--set", "5:t_suction=-12", "--set", "5:ann2=-*-*--"});
    const std::pair<std::string, std::string> cases[] = {
        {"#01I", "090RRRN031\r\n"},
        {"#05I", "090RRRN035\r\n"},
        {"#05TS", "-012\r"},
        {"#01TS", "-011\r"},
        {"#05A", "085\r\n"},
        {"#05PD", "155\r\n"},
        {"#01S01", "A01\r\n"},
        {"#01I",
         "090ROR"
         "N031\r\n"},
        {"#05S07", "N05\r\n"},
    };
    for (const auto& [command, reply] : cases) {
        EXPECT_EQ(Ask(command, reply.size()), reply) << command;
    }
    const std::string setpoints = Ask("#05DS", SCREEN_BYTES);
    ASSERT_EQ(setpoints.size(), SCREEN_BYTES);
    EXPECT_EQ(setpoints.substr(SETPOINTS[0].offset, 3), "25 ");
    EXPECT_EQ(setpoints.substr(SETPOINTS[8].offset, 4), "5  \r");
    const std::string page = Ask("#05DA2", SCREEN_BYTES);
    ASSERT_EQ(page.size(), SCREEN_BYTES);
    EXPECT_EQ(page.substr(AnnunciatorAt(1), 3), "***");
    EXPECT_NE(page.substr(AnnunciatorAt(0), 3), "***");
    EXPECT_EQ(peer_->ReadFor(200ms), "") << "nothing beyond the replies";
}

TEST_F(SimLineTest, UnplayedPanelGetsNoAnswer) {
    Start({"--panels", "1"});
    peer_->Send("#07I#07R07");
    EXPECT_EQ(peer_->ReadFor(400ms), "");
    EXPECT_EQ(Ask("#01A", 5), "081\r\n");
}

TEST_F(SimLineTest, ResyncsAfterJunkAndDropsCutOffCommands) {
    Start({"--trace"});
    EXPECT_EQ(Ask("x#0#01A", 5), "081\r\n");
    peer_->Send("#01");
    ASSERT_TRUE(TraceShows(R"(.* dropped #01 \(cut off\))")) << ReadFile(Out());
    peer_->Send("A");
    EXPECT_EQ(peer_->ReadFor(400ms), "");
    EXPECT_EQ(Ask("#01A", 5), "081\r\n");
}

TEST_F(SimLineTest, LateFaultHoldsTheReplyBack) {
    Start({"--fault", "1:late:1:600"});
    const Clock::time_point sent = Clock::now();
    EXPECT_EQ(Ask("#01A", 5), "081\r\n");
    const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    std::printf("late reply after %lld ms (fault: 600 ms)\n", static_cast<long long>(late.count()));
    EXPECT_GE(late, 550ms);
    EXPECT_LT(late, 2000ms);
    const Clock::time_point again = Clock::now();
    EXPECT_EQ(Ask("#01A", 5), "081\r\n");
    EXPECT_LT(Clock::now() - again, 500ms) << "the fault was for one command only";
}

// A late reply on one panel holds no other panel's reply back: 06 answers at once, 03 after its own delay.
TEST_F(SimLineTest, EachPanelAnswersOnItsOwnSchedule) {
    Start({"--panels", "3,6", "--fault", "3:late:1:1500", "--trace"});
    peer_->Send("#03A");
    EXPECT_EQ(Ask("#06A", 5), "086\r\n");
    EXPECT_EQ(peer_->Read(5, 5s), "083\r\n");
    ASSERT_TRUE(WaitForOut("tx 083\\r\\n")) << ReadFile(Out());
    EXPECT_EQ(ReadFile(Out()).find("collision"), std::string::npos) << ReadFile(Out());
}

// Both panels' replies are due 300 ms after their commands, which came in one write: they meet on the line,
// and what comes is neither panel's reply.
TEST_F(SimLineTest, RepliesThatMeetOnTheLineGarble) {
    Start({"--panels", "3,6", "--fault", "3:late:1:300", "--fault", "6:late:1:300", "--control", "-",
           "--trace"},
          true);
    peer_->Send("#03I#06I");
    const std::string line = peer_->Read(12, 3s);
    ASSERT_EQ(line.size(), 12u);
    EXPECT_NE(line, "090RRRN033\r\n");
    EXPECT_NE(line, "090RRRN036\r\n");
    EXPECT_TRUE(WaitForOut("collision: 03's late reply and 06's late reply: ")) << ReadFile(Out());
    EXPECT_EQ(Control("stats"), "OK commands=2 replies=2 starts=0 stops=0 ignored=0 faults=2 collisions=1");
}

TEST_F(SimLineTest, GarbageAndShortFaultsReachTheLine) {
    Start({"--fault", "1:garbage:1:3", "--fault", "1:short:1:2"});
    EXPECT_EQ(Ask("#01A", 8), "?~%081\r\n");
    peer_->Send("#01A");
    EXPECT_EQ(peer_->ReadFor(400ms), "08");
}

// A paced 336-byte screen at 9600 8E1 takes 336 * 11 / 9600 s = 385 ms on the wire; unpaced it comes at
// once. Only the order of magnitude is checked here; the figure is printed.
TEST_F(SimLineTest, PacedReplyTakesTheLineTime) {
    Start({"--pace"});
    peer_->Send("#01DS");
    const std::string first = peer_->Read(1, 2s);
    const Clock::time_point start = Clock::now();
    const std::string rest = peer_->Read(335, 3s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::printf("paced 336 bytes at 9600 8E1: %lld ms after the first byte (line time 384 ms)\n",
                static_cast<long long>(took.count()));
    EXPECT_EQ(first.size() + rest.size(), 336u);
    EXPECT_GT(took, 190ms);
    EXPECT_LT(took, 1500ms);
}

TEST_F(SimLineTest, ControlOnStandardInput) {
    Start({"--panels", "1,2", "--control", "-"}, true);
    EXPECT_EQ(Control("ping"), "OK");
    EXPECT_EQ(Control("set 1 p_suction 123"), "OK");
    EXPECT_EQ(Ask("#01PS", 5), "123\r\n");
    EXPECT_EQ(Control("fault 1 silent"), "OK");
    peer_->Send("#01A");
    EXPECT_EQ(peer_->ReadFor(300ms), "");
    EXPECT_EQ(Control("stats"), "OK commands=2 replies=1 starts=0 stops=0 ignored=0 faults=1 collisions=0");
    EXPECT_EQ(Control("last 1"), "OK #01A");
    EXPECT_EQ(Control("state 2").rfind("OK panel=2 running=1 slide=90 ", 0), 0u);
    EXPECT_EQ(Control("set 1 mode Q"), "ERR mode: 'Q' is not one of RMOA");
    EXPECT_EQ(Control("reset"), "OK");
    EXPECT_EQ(Control("stats"), "OK commands=0 replies=0 starts=0 stops=0 ignored=0 faults=0 collisions=0");
    // The end of the script's input leaves the line served.
    sim_.CloseInput();
    EXPECT_EQ(Ask("#02A", 5), "082\r\n");
}

TEST_F(SimLineTest, ControlOnASecondPort) {
    PtyPair control(dir_.path(), "control");
    Start({"--control", control.a});
    Peer script(control.b);
    script.Send("ping\r\n");
    EXPECT_EQ(script.ReadLine(2s), "OK\r\n");
    script.Send("set 1 amps 42\n");
    EXPECT_EQ(script.ReadLine(2s), "OK\r\n");
    EXPECT_EQ(Ask("#01A", 5), "042\r\n");
    script.Send("state 9\n");
    EXPECT_EQ(script.ReadLine(2s), "ERR panel 9 is not played\r\n");
    sim_.Stop();
}

TEST_F(SimLineTest, TracesCommandsRepliesAndFaults) {
    Start({"--trace", "--fault", "1:silent"});
    peer_->Send("#01A");
    EXPECT_EQ(peer_->ReadFor(300ms), "");
    EXPECT_EQ(Ask("#01I", 12), "090RRRN031\r\n");
    peer_->Send("zz#");
    ASSERT_TRUE(TraceShows(R"(.* dropped # \(cut off\))")) << ReadFile(Out());
    const std::string out = ReadFile(Out());
    const char* expected[] = {
        R"(zorfr-sim: ready on .*, panels 1 \(9600 8E1\))", R"(\d\d:\d\d:\d\d\.\d\d\d rx #01A)",
        R"(\d\d:\d\d:\d\d\.\d\d\d 01 fault silent)",        R"(\d\d:\d\d:\d\d\.\d\d\d rx #01I)",
        R"(\d\d:\d\d:\d\d\.\d\d\d tx 090RRRN031\\r\\n)",    R"(\d\d:\d\d:\d\d\.\d\d\d dropped zz \(junk\))",
        R"(\d\d:\d\d:\d\d\.\d\d\d dropped # \(cut off\))",
    };
    for (const char* pattern : expected) {
        EXPECT_TRUE(std::regex_search(out, std::regex(std::string("(^|\n)") + pattern + "\n")))
            << pattern << "\n"
            << out;
    }
}

TEST_F(SimLineTest, EchoAndSlowFaultsReachTheLine) {
    Start({"--fault", "1:echo", "--fault", "1:slow:1:400"});
    EXPECT_EQ(Ask("#01A", 9), "#01A081\r\n");
    const Clock::time_point sent = Clock::now();
    EXPECT_EQ(Ask("#01A", 5), "081\r\n");
    const auto slow = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    std::printf("slow reply after %lld ms (fault: 400 ms)\n", static_cast<long long>(slow.count()));
    EXPECT_GE(slow, 350ms);
}

// 081 CR LF sent at 4800 and read at 9600 8E1, worked bit by bit (see misread_test).
TEST_F(SimLineTest, WrongSettingsGarbleTheReply) {
    Start({"--fault", "1:wrong-settings:1:4800"});
    EXPECT_EQ(Ask("#01A", 10), std::string("\x00`\xF0x\xE0<\x1E<3\xE0", 10));
    EXPECT_EQ(Ask("#01A", 5), "081\r\n");
}

TEST_F(SimLineTest, BabbleRunsWithoutCommandsUntilCleared) {
    Start({"--control", "-", "--trace"}, true);
    EXPECT_EQ(Control("fault 1 babble always 200"), "OK");
    const std::string noise = peer_->ReadFor(500ms);
    std::printf("babble at 200 bytes/s: %zu bytes in 500 ms\n", noise.size());
    EXPECT_GT(noise.size(), 30u);
    EXPECT_LT(noise.size(), 300u);
    EXPECT_EQ(Control("clear 1"), "OK");
    peer_->ReadFor(200ms);
    EXPECT_EQ(peer_->ReadFor(300ms), "") << "quiet once cleared";
    EXPECT_TRUE(std::regex_search(ReadFile(Out()), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d 01 babble \S)")));
}

TEST_F(SimLineTest, ValuesMoveAndAlarmsTrip) {
    Start({"--set", "1:I6=ramp:100:900:4s", "--set", "1:T2=200", "--alarm", "1:T2>170:ann1.3", "--alarm",
           "1:T3>500:ann1.4"});
    const std::string first = Ask("#01A", 5);
    std::string second;
    EXPECT_TRUE(zorfr::test::WaitUntil([&] {
        second = Ask("#01A", 5);
        return std::stoi(second) > std::stoi(first);
    })) << first
        << " then " << second;
    EXPECT_EQ(Ask("#01I", 12).substr(6, 1), "A");
    const std::string page = Ask("#01DA1", SCREEN_BYTES);
    ASSERT_EQ(page.size(), SCREEN_BYTES);
    EXPECT_EQ(page.substr(AnnunciatorAt(2), 3), "***");
    EXPECT_EQ(page.substr(AnnunciatorAt(3), 3), "---");
}

TEST_F(SimLineTest, StopsCleanlyOnSigterm) {
    Start({});
    EXPECT_EQ(sim_.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(PidFile()));
    EXPECT_EQ(ReadFile(Err()), "");
}

// The simulator's own pty: its path comes on the ready line, and clients come and go on it.
class SimPtyTest : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> options, const std::string& wine_prefix = "") {
        std::vector<std::string> argv = {
            "env", "WINEPREFIX=" + wine_prefix, ZORFR_SIM_PROGRAM, "--pty", "--pid-file", PidFile()};
        argv.insert(argv.end(), options.begin(), options.end());
        sim_ = Child(argv, {false, Out(), Err()});
        ASSERT_TRUE(WaitForFile(PidFile(), 5s)) << "the simulator did not come up: " << ReadFile(Err());
        std::smatch ready;
        const std::string out = ReadFile(Out());
        ASSERT_TRUE(
            std::regex_search(out, ready, std::regex(R"(zorfr-sim: ready on (/dev/pts/\d+)( \((.*)\))?,)")))
            << out;
        path_ = ready[1];
        described_ = ready[3];
    }

    std::string PidFile() const { return dir_.path() + "/sim.pid"; }
    std::string Out() const { return dir_.path() + "/sim.out"; }
    std::string Err() const { return dir_.path() + "/sim.err"; }

    TempDir dir_;
    Child sim_;
    std::string path_;
    std::string described_;
};

// What Wine does to open a COM port at 8E1: the parity the pty cannot keep, and the input parity check it
// can. A pty refuses (EINVAL) a request whose only change is the parity, which is what a second client would
// ask for if the first one's settings were left on the line.
bool OpenAsWineDoes(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_cflag |= PARENB;
    settings.c_iflag |= INPCK;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Each client opens the line the moment the last one has closed it, sooner than any Wine program can, so
// that the simulator may not have set the line back yet: a client that is refused goes, as Wine's open would
// fail, and comes again. Without the setting back, no client after the first would ever get in.
TEST_F(SimPtyTest, ClientsComeAndGoOneAfterTheOther) {
    Start({"--panels", "5"});
    int again = 0;
    for (int client = 1; client <= 10; ++client) {
        SCOPED_TRACE("client " + std::to_string(client));
        std::unique_ptr<Peer> peer;
        const bool configured = zorfr::test::WaitUntil([&] {
            again += peer ? 1 : 0;
            peer.reset();
            peer = std::make_unique<Peer>(path_);
            return peer->ok() && OpenAsWineDoes(peer->fd());
        });
        ASSERT_TRUE(configured) << std::strerror(errno);
        peer->Send("#05A");
        EXPECT_EQ(peer->Read(5, 2s), "085\r\n");
    }
    std::printf("10 clients at once after each other: %d came again\n", again);
    EXPECT_TRUE(sim_.running()) << ReadFile(Err());
}

// A client at another baud rate than the panels' is heard and answered as on a real line: its commands
// arrive garbled, so no panel answers, and the simulator says why; at the panels' rate all is well.
TEST_F(SimPtyTest, AClientAtAnotherBaudRateIsNotUnderstood) {
    Start({"--panels", "5", "--baud", "4800"});
    for (const speed_t speed : {B9600, B4800}) {
        SCOPED_TRACE(speed == B4800 ? "4800" : "9600");
        std::unique_ptr<Peer> peer;
        // As Wine opens a port, at the client's rate; a client that comes before the line was set back
        // after the last one is refused, and comes again.
        ASSERT_TRUE(zorfr::test::WaitUntil([&] {
            peer = std::make_unique<Peer>(path_);
            termios settings{};
            if (!peer->ok() || tcgetattr(peer->fd(), &settings) != 0) {
                return false;
            }
            cfmakeraw(&settings);
            settings.c_cflag |= PARENB;
            settings.c_iflag |= INPCK;
            cfsetispeed(&settings, speed);
            cfsetospeed(&settings, speed);
            return tcsetattr(peer->fd(), TCSANOW, &settings) == 0;
        })) << std::strerror(errno);
        peer->Send("#05A");
        EXPECT_EQ(peer->Read(5, speed == B4800 ? 2s : 500ms), speed == B4800 ? "085\r\n" : "");
    }
    EXPECT_NE(ReadFile(Err()).find("the client set the line to 9600 8E1; the panels are at 4800 8E1"),
              std::string::npos)
        << ReadFile(Err());
}

TEST_F(SimPtyTest, LinksItselfIntoAWinePrefixAndUnlinksOnTheWayOut) {
    const std::string prefix = dir_.path() + "/wine";
    std::filesystem::create_directories(prefix + "/dosdevices");
    const std::string link = prefix + "/dosdevices/com7";
    std::filesystem::create_symlink("/nonexistent/pty", link);  // left by a simulator that was killed
    Start({"--wine-com", "7"}, prefix);
    EXPECT_EQ(std::filesystem::read_symlink(link), path_);
    EXPECT_EQ(described_, "COM7 of " + prefix);

    Child second({"env", "WINEPREFIX=" + prefix, ZORFR_SIM_PROGRAM, "--pty", "--wine-com", "7"},
                 {false, "/dev/null", dir_.path() + "/second.err"});
    EXPECT_EQ(second.Wait(5s), 1);
    EXPECT_EQ(ReadFile(dir_.path() + "/second.err"),
              "zorfr-sim: --wine-com: COM7 is taken: " + link + " links to " + path_ + "\n");

    EXPECT_EQ(sim_.Stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(PidFile()));
}

TEST_F(SimPtyTest, WantsAWinePrefix) {
    Child sim({"env", "WINEPREFIX=" + dir_.path() + "/none", ZORFR_SIM_PROGRAM, "--pty", "--wine-com", "7"},
              {false, "/dev/null", Err()});
    EXPECT_EQ(sim.Wait(5s), 1);
    EXPECT_EQ(ReadFile(Err()).rfind("zorfr-sim: --wine-com: no Wine prefix at " + dir_.path() + "/none", 0),
              0u)
        << ReadFile(Err());
}

struct BadStart {
    std::vector<std::string> options;
    int status;
    std::string message;
};

// Bad invocations end at once with one line on standard error.
TEST(SimStartTest, RefusesBadOptionsAndPorts) {
    const BadStart cases[] = {
        {{"--port", "/nonexistent/tty"},
         1,
         "zorfr-sim: cannot open /nonexistent/tty: No such file or directory\n"},
        {{"--port", "/dev/null"}, 1, "zorfr-sim: cannot open /dev/null: not a serial line: "},
        {{"--panels", "1"}, 64, "zorfr-sim: --port or --pty is required (see --help)\n"},
        {{"--port", "x", "--format", "9N1"}, 64, "zorfr-sim: --format: bad format '9N1'"},
        {{"--port", "x", "--bogus"}, 64, "zorfr-sim: unknown option '--bogus' (see --help)\n"},
        {{"--port", "x", "--set", "1:nope=3"}, 64, "zorfr-sim: --set: unknown field 'nope'\n"},
        {{"--port", "x", "--set", "4:mode=R"}, 64, "zorfr-sim: --set: panel 4 is not played\n"},
        {{"--port", "x", "--values", "/nonexistent"}, 64, "zorfr-sim: --values: cannot read /nonexistent\n"},
        {{"--port", "x", "--fault", "1:silent+late"},
         64,
         "zorfr-sim: --fault: faults silent and late cannot apply to the same command: silent sends no reply "
         "(see --help)\n"},
        {{"--port", "x", "--fault", "1:silent:always", "--fault", "1:late"},
         64,
         "zorfr-sim: --fault: panel 1: silent for always comes first: late after it would never apply (clear "
         "the "
         "panel first)\n"},
        {{"--port", "x", "--random-late", "100-3000"},
         64,
         "zorfr-sim: --random-late needs --random-faults (see --help)\n"},
    };
    TempDir dir;
    for (const BadStart& c : cases) {
        std::vector<std::string> argv = {ZORFR_SIM_PROGRAM};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        Child sim(argv, {false, "/dev/null", dir.path() + "/err"});
        EXPECT_EQ(sim.Wait(5s), c.status) << c.message;
        const std::string err = ReadFile(dir.path() + "/err");
        EXPECT_EQ(err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(SimStartTest, HelpExitsZero) {
    TempDir dir;
    Child sim({ZORFR_SIM_PROGRAM, "--help"}, {false, dir.path() + "/out", "/dev/null"});
    EXPECT_EQ(sim.Wait(5s), 0);
    EXPECT_NE(ReadFile(dir.path() + "/out").find("--random-faults RATE"), std::string::npos);
}

}  // namespace
}  // namespace zorfr::sim::test
