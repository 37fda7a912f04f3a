// The interposer on the real zorfr.dll: its imports patched after LoadLibrary, the driver's reads and writes
// seen as they happen, judged, and cut short by a stop. Line 1 has the panel simulator (steered through
// line 2); line 3 has a second one for the doctor (steered through line 4); line 5 has nobody at its end.
#include "tools/interposer/interposer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/driver_loader.h"
#include "tests/support/lines.h"
#include "tests/support/sim_control.h"
#include "tools/cli/command_line/shared_names.h"
#include "tools/cli/doctor/doctor.h"
#include "tools/common/direct_port_win32.h"
#include "tools/common/session.h"
#include "tools/judge/judge.h"
#include "tools/judged_call/line_watch.h"
#include "tools/trace/recorder.h"

namespace zorfr::cli {
namespace {

using judged_call::LineWatch;
using tools::OpenWin32Port;

using test::Env;
using test::SimControl;

// The driver runs here with its line functions hooked, and one request is checked from three
// sides: the result the driver returns, the judge's verdict, and the bytes and pauses the recorder
// wrote down. The Interposed tests share one open session and one interposer, so their set-up
// clears the simulator, lets the line go quiet and starts a fresh watch before each test. Only one
// interposer can be installed at a time, so the tests that install their own rely on that suite
// having been torn down first. The doctor tests go round the driver and open a port themselves.
constexpr int32_t TIMEOUT_MS = 200;
// The last two numbers are Windows codes: 0 is one stop bit and 2 is even parity. The doctor's 8N1
// port ends in 0, 0 instead.
constexpr LineSettings LINE_8E1 = {9600, 8, 0, 2};

class Lines : public trace::TraceSink {
  public:
    // The view is copied at once, because it need not outlive the call. The newline keeps the end
    // of one trace line from running into the next when a test searches the text.
    void Line(std::string_view line) override { text += std::string(line) + "\n"; }
    std::string text;
};

// GetModuleHandleA finds only a module that is already in the process and gives null otherwise, so
// the call to DriverEntry has to come first.
void* DriverModule() {
    test::DriverEntry();  // loads it
    return GetModuleHandleA(test::BinPath("zorfr.dll"));
}

EntryPoint Entry() {
    return reinterpret_cast<EntryPoint>(test::DriverEntry());
}

struct Reading {
    GateValue value;
    judge::Judgement judgement;
};

// The driver with its line functions interposed, as zorfr-cli runs it with --trace.
class Interposed : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim = std::make_unique<SimControl>("ZORFR_LINE2_COM");
        sink = std::make_unique<Lines>();
        recorder = std::make_unique<trace::Recorder>([] { return interposer ? interposer->Now() : 0.0; },
                                                     sink.get());
        Result<std::unique_ptr<interposer::Interposer>> installed =
            interposer::Interpose(DriverModule(), *recorder, {&stop, 50});
        interpose_error = installed ? "" : installed.error();
        if (installed) {
            interposer = std::move(*installed);
        }
        session = std::make_unique<Session>(Entry());
        opened = session->Open({Env("ZORFR_LINE1_COM"), TIMEOUT_MS / 10, LINE_8E1});
    }
    static void TearDownTestSuite() {
        watch.reset();
        session.reset();
        interposer.reset();
        recorder.reset();
        sim.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(sim->ready()) << "the simulator does not answer on its control line";
        ASSERT_TRUE(interposer) << interpose_error;
        ASSERT_EQ(opened, RESULT_OK);
        ASSERT_EQ(sim->Send("clear 5"), "OK");
        ASSERT_EQ(sim->Send("set 5 t_discharge 185"), "OK");
        ASSERT_EQ(sim->Send("set 5 p_suction 34"), "OK");
        interposer->WaitForQuietLine(4 * TIMEOUT_MS, TIMEOUT_MS);
        watch = std::make_unique<LineWatch>(*recorder, interposer.get());
        watch->set_timeout_ms(TIMEOUT_MS);
        watch->set_horizon_ms(2000);
        sink->text.clear();
    }

    // A read as the tool makes it: traced, a late reply waited for when one is owed, then judged.
    static Reading Read(const std::string& address) {
        Gate gate;
        EXPECT_EQ(session->ParseGate(address, gate), RESULT_OK);
        // Begin has to come before the read, so that what the hooks see is booked to this address.
        watch->Begin(address);
        const GateValue value = session->Read(gate);
        // The judge is told whether the driver stored a value, since a well-formed reply without
        // one counts as not understood. These gates have one value, hence one flag.
        return {value, *watch->End(value.result, {value.value.has_value()})};
    }

    static std::unique_ptr<SimControl> sim;
    static std::unique_ptr<Lines> sink;
    static std::unique_ptr<trace::Recorder> recorder;
    static std::unique_ptr<interposer::Interposer> interposer;
    static std::string interpose_error;
    static std::unique_ptr<Session> session;
    static int32_t opened;
    static std::atomic<bool> stop;
    static std::unique_ptr<LineWatch> watch;
};

std::unique_ptr<SimControl> Interposed::sim;
std::unique_ptr<Lines> Interposed::sink;
std::unique_ptr<trace::Recorder> Interposed::recorder;
std::unique_ptr<interposer::Interposer> Interposed::interposer;
std::string Interposed::interpose_error;
std::unique_ptr<Session> Interposed::session;
int32_t Interposed::opened = -1;
std::atomic<bool> Interposed::stop{false};
std::unique_ptr<LineWatch> Interposed::watch;

TEST_F(Interposed, PatchesEveryLineFunctionTheDriverImports) {
    for (const char* name :
         {"CreateFileA", "CloseHandle", "GetCommState", "SetCommState", "GetCommTimeouts", "SetCommTimeouts",
          "SetupComm", "ClearCommError", "ReadFile", "WriteFile", "Sleep"}) {
        EXPECT_NE(std::find(interposer->patched().begin(), interposer->patched().end(), name),
                  interposer->patched().end())
            << name;
    }
    // The suite's interposer is still installed, so this second one must be refused.
    Lines other;
    trace::Recorder second([] { return 0.0; }, &other);
    EXPECT_FALSE(interposer::Interpose(DriverModule(), second)) << "one interposer at a time";
}

TEST_F(Interposed, TheInterposedReadFileSeesTheDriversReads) {
    const Reading r = Read("05T2");
    ASSERT_EQ(r.value.result, RESULT_OK);
    EXPECT_EQ(r.value.value, 185);
    const trace::RequestTrace& t = recorder->last();
    ASSERT_EQ(t.attempts.size(), 1u);
    EXPECT_EQ(t.attempts[0].command, "#05TD");
    EXPECT_EQ(t.attempts[0].Reply(), "185\r\n");
    EXPECT_EQ(t.attempts[0].TimeoutMs(), static_cast<uint32_t>(TIMEOUT_MS));
    EXPECT_EQ(r.judgement.verdict, judge::Verdict::GOOD) << r.judgement.Reason();
    // The driver's pause before the command, timed as it ran: a timer that fires early is topped up with a
    // Sleep, a pause of its own in the trace, so the pauses together last at least 20 ms.
    const std::size_t command = sink->text.find("-> ");
    // Without a command in the text, the bound of the loop below would be npos and the sum would
    // mean nothing.
    ASSERT_NE(command, std::string::npos) << sink->text;
    int paused_ms = 0;
    // Adds up the pauses traced before the command. With none left, find gives npos, which is not
    // below command, and the loop ends. Pauses of 19 and 1 make 20 and pass; stoi drops a
    // fraction, so the sum errs on the low side.
    for (std::size_t at = sink->text.find("pause "); at < command; at = sink->text.find("pause ", at + 1)) {
        paused_ms += std::stoi(sink->text.substr(at + 6));
    }
    EXPECT_GE(paused_ms, 20) << sink->text;
    // The bytes of "#05TD" in hex.
    EXPECT_NE(sink->text.find("-> 23 30 35 54 44"), std::string::npos) << sink->text;
    EXPECT_NE(sink->text.find("\"185\\r\\n\"  complete: 5 of 5 bytes"), std::string::npos) << sink->text;
}

TEST_F(Interposed, JunkBeforeTheReplyMakesTheReadingSuspect) {
    // One junk byte, once. The driver asks for 5 bytes and gets the junk byte and "034\r"; the
    // "\n" stays behind and is read only afterwards.
    ASSERT_EQ(sim->Send("fault 5 garbage 1 1"), "OK");
    const Reading r = Read("05P1");
    EXPECT_EQ(r.value.result, RESULT_OK);  // the driver took the count it asked for
    EXPECT_EQ(r.judgement.verdict, judge::Verdict::SUSPECT);
    EXPECT_EQ(r.judgement.Reason(), "junk before the reply (1 byte)");
    EXPECT_EQ(recorder->last().after.size(), 1u) << "the reply's last byte, read while the line settled";
}

TEST_F(Interposed, ALateReplyIsMeasuredAndTheNextGateStaysClean) {
    // The reply to the first command comes after 500 ms, when that attempt has long given up at
    // 200 ms. A later attempt takes it, so the value is right and the verdict good, but reply_to
    // names attempt 1.
    ASSERT_EQ(sim->Send("fault 5 late 1 500"), "OK");
    const Reading late = Read("05P1");
    EXPECT_EQ(late.value.result, RESULT_OK);
    EXPECT_EQ(late.judgement.verdict, judge::Verdict::GOOD);
    // The 50 ms below the set delay are slack for timing. A missing measurement counts as 0 and
    // fails.
    EXPECT_GE(late.judgement.late_ms.value_or(0), 450) << sink->text;
    EXPECT_EQ(late.judgement.reply_to, 1);
    // This read is clean only because the one before waited for the replies still owed; a leftover
    // 34 would show up here.
    const Reading next = Read("05T2");
    EXPECT_EQ(next.value.value, 185);
    EXPECT_EQ(next.judgement.verdict, judge::Verdict::GOOD) << next.judgement.Reason();
}

TEST_F(Interposed, ASilentPanelFailsWithNoAnswer) {
    ASSERT_EQ(sim->Send("fault 5 silent always"), "OK");
    const Reading r = Read("05T2");
    EXPECT_EQ(r.value.result, RESULT_FAILED);
    EXPECT_EQ(r.judgement.Reason(), "no answer (4 tries)");
    std::size_t sent = 0;
    // Counts how often the command appears in the trace as quoted text, one for each of the
    // driver's four tries.
    for (std::size_t at = sink->text.find("\"#05TD\""); at != std::string::npos;
         at = sink->text.find("\"#05TD\"", at + 1)) {
        ++sent;
    }
    EXPECT_EQ(sent, 4u) << sink->text;
}

// Nobody at the end of line 5: each attempt waits the whole timeout unless a stop cuts it short.
TEST(Stopping, EndsTheRequestWithinOneReplyTimeoutAndSendsNothingMore) {
    // Long enough to tell a stop from a timeout: cut short at 300 ms, the request ends well below
    // the 2000 ms limit, while a single unanswered read would take 4000 ms.
    constexpr int32_t LONG_TIMEOUT_MS = 4000;
    std::atomic<bool> stop{false};
    Lines sink;
    std::unique_ptr<interposer::Interposer> interposer;
    trace::Recorder recorder([&] { return interposer ? interposer->Now() : 0.0; }, &sink);
    Result<std::unique_ptr<interposer::Interposer>> installed =
        interposer::Interpose(DriverModule(), recorder, {&stop, 50});
    ASSERT_TRUE(installed) << installed.error();
    interposer = std::move(*installed);
    // The test holds the far end of the line itself, to read afterwards what the driver really
    // sent. This call is the test's own, not one of the driver's imports, so it is not hooked.
    HANDLE peer = CreateFileA(Env("ZORFR_LINE5_PEER_COM").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(peer, INVALID_HANDLE_VALUE);
    Session session(Entry());
    ASSERT_EQ(session.Open({Env("ZORFR_LINE5_COM"), LONG_TIMEOUT_MS / 10, LINE_8E1}), RESULT_OK);
    Gate gate;
    ASSERT_EQ(session.ParseGate("05T2", gate), RESULT_OK);

    // No ASSERT may stand between here and the join: it would return from the test with the thread
    // still joinable, and that ends the process.
    std::thread stopper([&] {
        Sleep(300);
        stop = true;
    });
    recorder.Begin("05T2");
    const double began = interposer->Now();
    const GateValue value = session.Read(gate);
    const double took = interposer->Now() - began;
    recorder.End();
    stopper.join();

    EXPECT_EQ(value.result, RESULT_FAILED);
    EXPECT_LT(took, LONG_TIMEOUT_MS / 2) << sink.text;  // the stop came 300 ms in; a read runs 4000 ms
    const trace::RequestTrace& t = recorder.last();
    EXPECT_TRUE(t.stopped);
    EXPECT_EQ(t.CommandsSent(), 1);
    judge::LineJudge judge;
    // The driver only reports a failure; the stopped flag in the trace is what turns the verdict
    // into an interruption.
    EXPECT_EQ(judge.Judge(t, {value.result, {}}).verdict, judge::Verdict::INTERRUPTED);
    // ReadFile asks for 64 bytes and only 5 are expected, so a total timeout of 200 ms makes it
    // return with what came. A retry sent after the stop would stand behind the first command.
    COMMTIMEOUTS quick{0, 0, 200, 0, 0};
    SetCommTimeouts(peer, &quick);
    char seen[64] = {};
    DWORD got = 0;
    ReadFile(peer, seen, sizeof seen, &got, nullptr);
    EXPECT_EQ(std::string(seen, got), "#05TD") << "no command after the stop";
    CloseHandle(peer);
    EXPECT_EQ(session.Close(), RESULT_OK);
}

// The imports go back as they were: a second interposer finds the system's functions in them, not the
// first one's hooks (which would call themselves), and with none installed nothing is seen.
TEST(Interposing, EndsWhenTheInterposerGoesAndLeavesTheDriverAsItWas) {
    // The session outlives both interposers below: its port is opened under the first, read under
    // the second and closed with neither.
    Session session(Entry());
    Gate gate;
    ASSERT_EQ(session.ParseGate("05T2", gate), RESULT_OK);
    Lines first;
    {
        trace::Recorder recorder([] { return 0.0; }, &first);
        Result<std::unique_ptr<interposer::Interposer>> installed =
            interposer::Interpose(DriverModule(), recorder);
        ASSERT_TRUE(installed) << installed.error();
        EXPECT_TRUE((*installed)->WaitForQuietLine(10, 10).quiet) << "no port open: nothing to wait for";
        // The null device opens like a port, so this test needs no line.
        ASSERT_EQ(session.Open({"NUL", 10, LINE_8E1}), RESULT_OK);
    }
    EXPECT_NE(first.text.find("open NUL"), std::string::npos) << first.text;
    Lines second;
    {
        trace::Recorder recorder([] { return 0.0; }, &second);
        Result<std::unique_ptr<interposer::Interposer>> installed =
            interposer::Interpose(DriverModule(), recorder);
        ASSERT_TRUE(installed) << installed.error();
        recorder.Begin("05T2");
        EXPECT_EQ(session.Read(gate).result, RESULT_FAILED);  // the null device never answers
        recorder.End();
        // The second interposer sees all four tries, though the port was opened before it was
        // installed.
        EXPECT_EQ(recorder.last().attempts.size(), 4u);
    }
    // A snapshot of both traces: the read and the close after it must add nothing to either.
    const std::string seen = first.text + second.text;
    EXPECT_EQ(session.Read(gate).result, RESULT_FAILED);
    EXPECT_EQ(session.Close(), RESULT_OK);
    EXPECT_EQ(first.text + second.text, seen) << "calls after the interposer was removed reached it";
}

// The doctor's own port on a real line, against the simulator's faults. 8N1: a pty takes no parity, and a
// port reopened with even parity on the same pty is refused (see the platform notes).
class DoctorOnALine : public testing::Test {
  protected:
    static void SetUpTestSuite() { sim = std::make_unique<SimControl>("ZORFR_LINE4_COM"); }
    static void TearDownTestSuite() { sim.reset(); }
    void SetUp() override {
        ASSERT_TRUE(sim->ready());
        ASSERT_EQ(sim->Send("clear 5"), "OK");
    }
    static doctor::DoctorReport Examine(uint32_t timeout_ms = TIMEOUT_MS) {
        doctor::DoctorSettings settings;
        settings.port = {Env("ZORFR_LINE3_COM"), 9600, 8, 0, 0};
        settings.panel = 5;
        settings.timeout_ms = timeout_ms;
        settings.quiet_ms = 200;
        return doctor::RunDoctor(settings, OpenWin32Port);
    }
    static const doctor::DoctorFinding* Problem(const doctor::DoctorReport& report) {
        for (const doctor::DoctorFinding& f : report.findings) {
            if (f.problem) {
                return &f;
            }
        }
        return nullptr;
    }
    static std::unique_ptr<SimControl> sim;
};

std::unique_ptr<SimControl> DoctorOnALine::sim;

TEST_F(DoctorOnALine, FindsAHealthyLineHealthy) {
    const doctor::DoctorReport report = Examine();
    const doctor::DoctorFinding* problem = Problem(report);
    // The message is evaluated only when the check fails, so a null problem is not dereferenced on
    // a healthy line.
    EXPECT_EQ(problem, nullptr) << problem->what;
    EXPECT_EQ(report.ExitStatus(), 0);
}

TEST_F(DoctorOnALine, FindsJunkSilenceAndALatePanel) {
    struct Case {
        const char* fault;
        std::string what;
    };
    // The measured delay varies a little, so only its first digit is compared: with 600 ms set,
    // 600 to 699 ms all match.
    for (const Case& c : {Case{"garbage always 7", "7 bytes of junk before the reply"},
                          Case{"silent always", "no answer from panel 05"},
                          Case{"late always 600", "the panel answered after 6"}}) {
        SCOPED_TRACE(c.fault);
        // These faults last until cleared, so each case removes the one before it.
        ASSERT_EQ(sim->Send("clear 5"), "OK");
        ASSERT_EQ(sim->Send(std::string("fault 5 ") + c.fault), "OK");
        const doctor::DoctorReport report = Examine();
        const doctor::DoctorFinding* problem = Problem(report);
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(doctor::StepName(problem->step), "answer");
        EXPECT_NE(problem->what.find(c.what), std::string::npos) << problem->what;
        EXPECT_EQ(report.ExitStatus(), 2);
    }
}

TEST(DoctorPort, SaysWhenThereIsNoSuchPort) {
    doctor::DoctorSettings settings;
    settings.port.device = "\\\\.\\COM251";
    const doctor::DoctorReport report = doctor::RunDoctor(settings, OpenWin32Port);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_NE(report.findings[0].what.find("no such port"), std::string::npos) << report.findings[0].what;
}

}  // namespace
}  // namespace zorfr::cli
