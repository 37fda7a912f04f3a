// The doctor's checks on scripted lines: a port with a clock of its own, a panel that answers as told, and
// whatever else the line carries.
#include "tools/cli/doctor/doctor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/doctor/checks.h"
#include "tools/cli/doctor/roll_call.h"
#include "tools/trace/line_event.h"

namespace zorfr::cli::doctor {
namespace {

// Runs the doctor and the roll call on scripted serial lines and checks what they report and what
// they send. Each test passes an opener that builds a ScriptedPort and hands it over. A command
// written to that port calls on_write, which queues replies for a later Read, so a whole exchange
// plays out inside one call without real waiting. What a test must still see once the port is gone
// goes into variables of its own, captured by reference or reached through the writes pointer.
const std::string STATUS = "090RRRN340\r\n";

// Time moves only when a read waits, so every case runs in no time and the same way each run.
class ScriptedPort : public Port {
  public:
    std::function<void(ScriptedPort&, const std::string&)> on_write;

    // The delay counts from the clock at the moment of the call. Called from on_write it is the
    // reply time: a command written at 100 with after_ms 12 is answered at 112.
    void Arrive(double after_ms, std::string bytes, uint32_t errors = 0) {
        pending_.emplace(now_ + after_ms, Arrival{std::move(bytes), errors});
    }
    // Bytes without end, `count` of them at `every_ms`.
    void Babble(double every_ms, int count, const std::string& bytes) {
        for (int i = 1; i <= count; ++i) {
            Arrive(every_ms * i, bytes);
        }
    }

    bool Write(std::string_view bytes) override {
        if (writes != nullptr) {
            writes->emplace_back(bytes);
        }
        // An empty on_write is a panel that says nothing; calling an empty std::function would
        // throw. The write succeeds all the same, since a serial port cannot tell whether anyone
        // listens.
        if (on_write) {
            on_write(*this, std::string(bytes));
        }
        return true;
    }
    std::string Read(std::size_t most, uint32_t wait_ms) override {
        // With nothing due, the clock jumps to the next arrival or to the end of the wait,
        // whichever comes first. With bytes due at 420 and a wait of 150 from 0, it stops at 150
        // and the read returns empty. Bytes already due are read without the clock moving.
        if (pending_.empty() || pending_.begin()->first > now_) {
            const double next = pending_.empty() ? now_ + wait_ms : pending_.begin()->first;
            now_ = std::min(next, now_ + wait_ms);
        }
        std::string bytes;
        // An arrival is taken whole, so the result can be longer than `most`: the limit is tested
        // between arrivals, not inside one. Arrivals with the same time come out in the order they
        // were added, which a multimap keeps for equal keys.
        while (!pending_.empty() && pending_.begin()->first <= now_ && bytes.size() < most) {
            bytes += pending_.begin()->second.bytes;
            errors_ |= pending_.begin()->second.errors;
            pending_.erase(pending_.begin());
        }
        return bytes;
    }
    uint32_t TakeLineErrors() override {
        // Errors gather over all reads since the last call, and taking them clears them, so each
        // is reported once.
        const uint32_t errors = errors_;
        errors_ = 0;
        return errors;
    }
    double Now() override { return now_; }

    std::vector<std::string>* writes = nullptr;  // outlives the port, which the doctor closes

  private:
    struct Arrival {
        std::string bytes;
        uint32_t errors;
    };
    std::multimap<double, Arrival> pending_;
    double now_ = 0;
    uint32_t errors_ = 0;
};

// A panel at address 05 that answers each command as told.
using Panel = std::function<void(ScriptedPort&, const std::string&)>;

// The reply is captured by copy because the returned function outlives this call. The command is
// not looked at: whatever is written gets the same reply.
Panel Answering(double after_ms, std::string reply, uint32_t errors = 0) {
    return [=](ScriptedPort& port, const std::string&) { port.Arrive(after_ms, reply, errors); };
}

// Answers with `faulty` every `every`-th command (the first among them), cleanly otherwise.
Panel Every(int every, Panel faulty) {
    // Shared, because a std::function is copied on its way to the port and the copies must go on
    // with one count. Over ten commands an `every` of 4 faults on the 1st, 5th and 9th, which is
    // the "3 of 10" expected below; 3 faults on the 1st, 4th, 7th and 10th.
    auto count = std::make_shared<int>(0);
    return [=](ScriptedPort& port, const std::string& command) {
        if ((*count)++ % every == 0) {
            faulty(port, command);
        } else {
            port.Arrive(12, STATUS);
        }
    };
}

// One line and what the doctor must say of it. An empty panel leaves the commands unanswered, and
// an empty `before` leaves the line quiet until the first command.
struct LineCase {
    const char* name;
    Panel panel;
    std::function<void(ScriptedPort&)> before;  // what the line carries before anything is sent
    uint32_t timeout_ms;
    std::optional<Step> problem;  // none: healthy
    std::string what;             // in the problem's words (or the answer's, when healthy)
    std::string todo;             // in what to do
};

// GoogleTest finds this through the argument's type and shows the case by name in its messages,
// instead of dumping the object's bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string ECHOED = "#05I";

// Built at start-up from STATUS, which must stay above it: objects in one file are constructed in
// the order of their definitions. The late cases lower the timeout to 150 and 200 ms, so that a
// reply after 420 ms falls outside it.
const LineCase LINE_CASES[] = {
    {"healthy", Answering(12, STATUS), {}, 1000, {}, "panel 05 answered 10 of 10 times, after 12 ms", ""},
    {"echo",
     [](ScriptedPort& port, const std::string& command) {
         port.Arrive(1, command);
         port.Arrive(12, STATUS);
     },
     {},
     1000,
     Step::ECHO,
     "come back before the reply",
     "4-wire mode"},
    {"junk",
     Answering(12, "?~%&@!$" + STATUS),
     {},
     1000,
     Step::ANSWER,
     "7 bytes of junk before the reply",
     "another device or noise"},
    {"silent", {}, {}, 1000, Step::ANSWER, "no answer from panel 05", "the panel's address is 05"},
    {"late",
     Answering(420, STATUS),
     {},
     150,
     Step::ANSWER,
     "the panel answered after 420 ms, but the reply timeout is 150 ms",
     "raise --timeout to 600 ms"},
    {"short", Answering(12, "090RR"), {}, 1000, Step::ANSWER, "incomplete reply (5 of 12 bytes)", "-b, -P"},
    {"wrong_terminator",
     Answering(12, "090RRRN340\r\r"),
     {},
     1000,
     Step::ANSWER,
     "'\\r' at byte 12",
     "baud rate or parity"},
    {"wrong_settings",
     Answering(12, "\xB0\xB9\xB0\xD2\xD2\xD2\xCE\xB3\xB4\xB0\x8D\x8A", trace::LINE_PARITY),
     {},
     1000,
     Step::ANSWER,
     "(high bit set)",
     "baud rate or parity"},
    // Clean answers at these settings: the errors are not the baud rate's.
    {"line_errors",
     Answering(12, STATUS, trace::LINE_FRAMING),
     {},
     1000,
     Step::LINE_ERRORS,
     "framing",
     "noise on the line or a loose connection"},
    {"now_and_then_junk",
     Every(4, Answering(12, "?~" + STATUS)),
     {},
     1000,
     Step::ANSWER,
     "intermittent: 3 of 10 answers faulted (3 junk before the reply)",
     "the settings, the wiring and the address are right"},
    {"now_and_then_garbled",
     Every(5, Answering(12, "\xB0\xB9\xB0\xD2\xD2\xD2\xCE\xB3\xB4\xB0\x8D\x8A")),
     {},
     1000,
     Step::ANSWER,
     "intermittent: 2 of 10 answers faulted (2 a reply the panel never sends)",
     "look for what comes and goes"},
    {"now_and_then_late",
     Every(3, Answering(420, STATUS)),
     {},
     200,
     Step::ANSWER,
     "intermittent: 4 of 10 answers faulted (4 late)",
     "the panel answers late now and then: raise --timeout to 600 ms"},
    {"overrun",
     Answering(12, STATUS, trace::LINE_OVERRUN),
     {},
     1000,
     Step::LINE_ERRORS,
     "overrun",
     "bytes were lost"},
    {"babble", Answering(12, STATUS), [](ScriptedPort& port) { port.Babble(5, 100000, "U"); }, 1000,
     Step::QUIET_LINE, "bytes arrive unasked", "sends without being asked"},
    {"another_master", Answering(12, STATUS), [](ScriptedPort& port) { port.Arrive(100, "#07I"); }, 1000,
     Step::QUIET_LINE, "another master", "only one master"},
    {"noise", Answering(12, STATUS),
     [](ScriptedPort& port) { port.Arrive(100, "\xFF\xFE\xFD", trace::LINE_FRAMING); }, 1000,
     Step::QUIET_LINE, "3 bytes arrived unasked", "noise on the line"},
    {"extra_after",
     Answering(12, STATUS + "\x7F\x7F"),
     {},
     1000,
     Step::ANSWER,
     "2 bytes after the reply",
     "another device"},
};

class Line : public testing::TestWithParam<LineCase> {};

TEST_P(Line, IsExaminedStepByStep) {
    const LineCase& c = GetParam();
    bool opened = false;
    DoctorSettings settings;
    settings.port.device = "COM5";
    settings.panel = 5;
    settings.timeout_ms = c.timeout_ms;
    const DoctorReport report = RunDoctor(settings, [&](const PortSettings&) -> OpenResult {
        auto port = std::make_unique<ScriptedPort>();
        port->on_write = c.panel;
        // Runs with the clock at 0 and before the doctor holds the port, so these bytes are queued
        // ahead of any command. The check is needed because calling an empty function would throw.
        if (c.before) {
            c.before(*port);
        }
        opened = true;
        return std::unique_ptr<Port>(std::move(port));
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(report.healthy(), !c.problem);
    EXPECT_EQ(report.ExitStatus(), c.problem ? 2 : 0);
    std::vector<Step> steps;
    for (const DoctorFinding& f : report.findings) {
        steps.push_back(f.step);
    }
    if (!c.problem) {
        // Index 3 is the answer step, after port, quiet line and echo; at() throws if the report
        // is shorter. The whole sentence is compared, so a healthy case has to use the 1000 ms
        // timeout written here.
        EXPECT_EQ(report.findings.at(3).what, c.what + " (the reply timeout is 1000 ms)");
        return;
    }
    // The first problem is the one compared with the case. Findings after it are not looked at, as
    // one fault on the line may show in several steps.
    const auto found = std::find_if(report.findings.begin(), report.findings.end(),
                                    [](const DoctorFinding& f) { return f.problem; });
    // Has to end the test when nothing was found, because the lines below read through `found`.
    ASSERT_NE(found, report.findings.end());
    EXPECT_EQ(StepName(found->step), StepName(*c.problem)) << found->what;
    EXPECT_NE(found->what.find(c.what), std::string::npos) << found->what;
    EXPECT_NE(found->todo.find(c.todo), std::string::npos) << found->todo;
}

// The case names become part of the test names, as in Scripted/Line.IsExaminedStepByStep/echo.
// GoogleTest accepts letters, digits and underscores there and wants each name once.
INSTANTIATE_TEST_SUITE_P(Scripted, Line, testing::ValuesIn(LINE_CASES),
                         [](const testing::TestParamInfo<LineCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(Doctor, StepsFollowTheOrderOfTheExaminationAndAskThePanelItsStatus) {
    std::vector<std::string> writes;
    DoctorSettings settings;
    settings.port.device = "COM5";
    settings.panel = 5;
    const DoctorReport report = RunDoctor(settings, [&](const PortSettings&) -> OpenResult {
        auto port = std::make_unique<ScriptedPort>();
        port->on_write = Answering(12, STATUS);
        port->writes = &writes;
        return std::unique_ptr<Port>(std::move(port));
    });
    std::vector<std::string> steps;
    for (const DoctorFinding& f : report.findings) {
        steps.emplace_back(StepName(f.step));
    }
    // The healthy line case relies on this order when it looks for the answer at index 3.
    EXPECT_EQ(steps, (std::vector<std::string>{"port", "quiet line", "echo", "answer", "line errors"}));
    // The test sets no more of the port than its device, so 9600 8E1 comes from the defaults of
    // the port settings.
    EXPECT_EQ(report.findings[0].what, "COM5 opened at 9600 8E1");
    EXPECT_EQ(writes, std::vector<std::string>(10, "#05I"))
        << "enough exchanges to tell a fault that comes and goes";
}

TEST(Doctor, ASilentPanelIsAskedTwiceAndTheStopEndsTheExamination) {
    int writes = 0;
    DoctorSettings settings;
    settings.port.device = "COM5";
    settings.panel = 5;
    // Serves both runs. Each call builds a new port with its clock at 0, but the count of writes
    // is shared and has to be set back in between.
    const auto open = [&](const PortSettings&) -> OpenResult {
        auto port = std::make_unique<ScriptedPort>();
        port->on_write = [&](ScriptedPort&, const std::string&) { ++writes; };
        return std::unique_ptr<Port>(std::move(port));
    };
    RunDoctor(settings, open);
    EXPECT_EQ(writes, 2);

    // Set before the run starts, so the doctor has to notice it ahead of its first command. An
    // examination cut short must not pass for a healthy line.
    std::atomic<bool> stop{true};
    settings.stop = &stop;
    writes = 0;
    const DoctorReport stopped = RunDoctor(settings, open);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_FALSE(stopped.healthy());
}

struct OpenCase {
    uint32_t error;
    OpenProblem problem;
    std::string what;
    std::string todo;
};

TEST(Doctor, APortThatDoesNotOpenIsSaidInPlainWords) {
    const OpenCase cases[] = {
        {2, OpenProblem::NO_SUCH_PORT, "COM7: no such port on this PC (error 2", "Device Manager"},
        {5, OpenProblem::IN_USE, "COM7 is in use by another program (error 5", "close the program"},
        {32, OpenProblem::IN_USE, "COM7 is in use by another program (error 32", "close the program"},
        {87, OpenProblem::SETTINGS_REFUSED, "COM7 refused the line settings 19200 7O2 (error 87",
         "-b, -d, -P"},
        {1, OpenProblem::NOT_A_SERIAL_PORT, "COM7 opens, but is no serial port", "RS-422 adapter"},
        {31, OpenProblem::OTHER, "COM7 cannot be opened (error 31", "adapter's driver"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Errors 2, 5, 32 and 31 are put through ProblemOfOpenError. For 87 and 1 that mapping is
        // not checked; the opener below states the problem itself, as it does for every case.
        if (c.problem == OpenProblem::NO_SUCH_PORT || c.problem == OpenProblem::IN_USE || c.error == 31) {
            EXPECT_EQ(ProblemOfOpenError(c.error), c.problem);
        }
        DoctorSettings settings;
        // Data bits, parity, stop bits: 7, 1 and 2 are what the text writes as 7O2. The line
        // settings in format_test.cpp take the last two the other way round.
        settings.port = {"COM7", 19200, 7, 1, 2};
        const DoctorReport report = RunDoctor(settings, [&](const PortSettings&) -> OpenResult {
            return OpenFailure{c.problem, c.error};
        });
        // Nothing can be examined on a port that did not open, so there is one finding. It must be
        // there before findings[0] is read.
        ASSERT_EQ(report.findings.size(), 1u);
        EXPECT_EQ(report.ExitStatus(), 2);
        EXPECT_NE(report.findings[0].what.find(c.what), std::string::npos) << report.findings[0].what;
        EXPECT_NE(report.findings[0].todo.find(c.todo), std::string::npos) << report.findings[0].todo;
    }
}

// scan's first pass: one command per number; a clean reply marks its own number, anything else the numbers
// asked just before it as well, as it may be the late reply of one of them.
struct RollCallCase {
    const char* name;
    std::map<int, Panel> panels;  // who answers, and how; the rest are silent
    std::vector<int> heard;
};

TEST(RollCall, MarksTheNumbersWorthAskingThroughTheDriver) {
    // With a reach of 4, an unclean reply to 08 marks 04 to 08, and one to 02 marks 01 and 02, as
    // the roll starts at 1. A reply 200 ms after 03's command falls in 04's turn, since each
    // silent turn lasts about 150 ms. One 400 ms after 09's command comes when 10's turn is over
    // too, so the last four numbers are marked. An echo marks nobody.
    const RollCallCase cases[] = {
        {"clean replies", {{3, Answering(12, STATUS)}, {9, Answering(40, STATUS)}}, {3, 9}},
        {"a reply cut short", {{8, Answering(12, "090RR")}}, {4, 5, 6, 7, 8}},
        {"junk", {{6, Answering(12, "\xFF\xFE" + STATUS)}}, {2, 3, 4, 5, 6}},
        {"near the first number", {{2, Answering(12, "\xFF")}}, {1, 2}},
        // 03 answers after 200 ms, in the time of 04: taken for 04's (when 04 does not answer the driver,
        // scan asks the numbers before it).
        {"a late reply", {{3, Answering(200, STATUS)}}, {4}},
        {"a late reply after the last number", {{9, Answering(400, STATUS)}}, {7, 8, 9, 10}},
        {"only the command's echo",
         {{5, [](ScriptedPort& port, const std::string& command) { port.Arrive(1, command); }}},
         {}},
    };
    for (const RollCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> writes;
        const RollCallSettings settings{.port = {"COM5"}, .from = 1, .to = 10, .timeout_ms = 150, .reach = 4};
        const RollCall roll = CallTheRoll(settings, [&](const PortSettings&) -> OpenResult {
            auto port = std::make_unique<ScriptedPort>();
            port->writes = &writes;
            port->on_write = [&c](ScriptedPort& p, const std::string& command) {
                // Takes the two digits after '#', so "#08I" gives 8: std::stoi reads base 10
                // unless told otherwise, and a leading zero does not make it octal.
                const auto panel = c.panels.find(std::stoi(command.substr(1, 2)));
                if (panel != c.panels.end()) {
                    panel->second(p, command);
                }
            };
            return std::unique_ptr<Port>(std::move(port));
        });
        EXPECT_EQ(roll.heard, c.heard);
        EXPECT_EQ(roll.asked, 10);
        // No number is asked twice, not even after an unclean reply. This has to stop the case on
        // failure, because front() needs a vector that is not empty.
        ASSERT_EQ(writes.size(), 10u) << "one try per number";
        EXPECT_EQ(writes.front(), "#01I");
    }
}

TEST(RollCall, StopsWhenToldAndSaysWhyAPortDoesNotOpen) {
    std::atomic<bool> stop{false};
    int writes = 0;
    const RollCallSettings settings{.port = {"COM5"}, .from = 1, .to = 99, .timeout_ms = 150, .stop = &stop};
    const RollCall stopped = CallTheRoll(settings, [&](const PortSettings&) -> OpenResult {
        auto port = std::make_unique<ScriptedPort>();
        // Sets stop from inside the third write. That command is out but its turn is not finished,
        // so `asked` stays at 2 while `writes` is 3. A fourth write would clear stop again, and
        // the count below would show it.
        port->on_write = [&](ScriptedPort&, const std::string&) { stop = ++writes == 3; };
        return std::unique_ptr<Port>(std::move(port));
    });
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_EQ(stopped.asked, 2);
    EXPECT_EQ(writes, 3);

    // stop is still set from the run above, and the refusal is reported all the same.
    const RollCall refused = CallTheRoll(settings, [](const PortSettings&) -> OpenResult {
        return OpenFailure{OpenProblem::IN_USE, 5};
    });
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->problem, OpenProblem::IN_USE);
    EXPECT_EQ(refused.asked, 0);
}

TEST(Checks, AnotherMastersCommandIsFoundAmongOtherBytes) {
    // The search has to get past two false starts: a '#' followed by a control byte, and "#12"
    // broken off by the next '#'. The result ends with the letter, without the carriage return. A
    // command cut off early or with a letter among its digits gives an empty string.
    EXPECT_EQ(CommandIn("\x01#\x02#12#07I\r"), "#07I");
    EXPECT_EQ(CommandIn("#0"), "");
    EXPECT_EQ(CommandIn("#1AI"), "");
}

}  // namespace
}  // namespace zorfr::cli::doctor
