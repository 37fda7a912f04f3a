/*
 * Exercises the Simulator as a whole: frames go in through OnFrame, text commands through
 * RunControlCommand, and the tests look at the Reaction, the panel's later replies and the
 * counters. Faults, alarms and moving values change what a frame brings about, so the order of the
 * calls within a test matters. Time comes from a clock the fixture owns and moves by hand, which
 * makes ramps and noise exact without waiting. Each test gets a new simulator with panels 1 and 5.
 */
#include "tools/sim/simulator.h"

#include <gtest/gtest.h>

#include <string>

#include "frame_of.h"
#include "tests/support/panel_screen.h"
#include "tools/sim/alarms.h"
#include "tools/sim/control.h"

namespace zorfr::sim {
namespace {

class SimulatorTest : public ::testing::Test {
  protected:
    // Sending is not a plain query: it is counted, it can start or stop the panel, and it uses up
    // one turn of a pending fault.
    Reaction Send(std::string_view bytes) { return simulator_.OnFrame(FrameOf(bytes)); }
    std::string ReplyTo(std::string_view bytes) {
        const Reaction reaction = Send(bytes);
        // Tells no reply at all, "(none)", from a reply with no bytes, which gives an empty
        // string. Echo, delay and note are dropped here; tests that need them use Send.
        return reaction.reply ? reaction.reply->bytes : "(none)";
    }
    std::string Control(std::string_view line) {
        // A blank control line has no answer, and that becomes "(none)" as well.
        return RunControlCommand(simulator_, line).value_or("(none)");
    }

    // The test's own clock, for the values that move.
    Simulator::Clock::time_point now_ = Simulator::Clock::time_point{} + std::chrono::hours(1);
    // The lambda reads now_ through this each time it is called, so moving now_ is enough to let
    // time pass. Members are initialised in the order they are declared, so now_ has to stay above
    // simulator_.
    Simulator simulator_{{1, 5}, 1, [this] { return now_; }};
};

TEST_F(SimulatorTest, AnswersOnlyItsPanels) {
    EXPECT_EQ(ReplyTo("#05A"), "085\r\n");
    EXPECT_EQ(ReplyTo("#01A"), "081\r\n");
    const Reaction other = Send("#07A");
    EXPECT_FALSE(other.reply);
    EXPECT_EQ(other.note, "not played");
    // The last command is remembered even for a panel that is not played, though it counts as
    // ignored.
    EXPECT_EQ(simulator_.LastCommand(7), "#07A");
    EXPECT_EQ(simulator_.stats().ignored, 1);
}

TEST_F(SimulatorTest, StartAndStopShowInTheStatus) {
    EXPECT_EQ(ReplyTo("#05S05"), "A05\r\n");
    // Character 4 of the status reply is the state: it follows three slide digits and the slide
    // mode.
    EXPECT_EQ(ReplyTo("#05I").substr(4, 1), "O");
    EXPECT_EQ(ReplyTo("#05R05"), "A05\r\n");
    EXPECT_EQ(ReplyTo("#05I").substr(4, 1), "R");
    EXPECT_EQ(simulator_.stats().starts, 1);
    EXPECT_EQ(simulator_.stats().stops, 1);
}

// A silent panel did not hear the command: it must not act on it either.
TEST_F(SimulatorTest, SilentStopIsNotObeyed) {
    // The members are the kind, the number of commands it applies to and its argument. With a
    // count of 1 the stop is swallowed, and the status request after it is answered normally.
    ASSERT_FALSE(simulator_.AddFault(5, {FaultKind::SILENT, 1, 0}));
    const Reaction reaction = Send("#05S05");
    EXPECT_FALSE(reaction.reply);
    EXPECT_EQ(reaction.note, "fault silent");
    // The default panel is running, so R proves that the lost stop had no effect.
    EXPECT_EQ(ReplyTo("#05I").substr(4, 1), "R");
    EXPECT_EQ(simulator_.stats().stops, 0);
}

// Nor when its line echoes: the converter sends the command back, the panel nothing.
TEST_F(SimulatorTest, SilentWithEchoSendsOnlyTheEcho) {
    EXPECT_EQ(Control("fault 5 silent+echo"), "OK");
    const Reaction reaction = Send("#05S05");
    ASSERT_TRUE(reaction.reply);
    EXPECT_EQ(reaction.reply->echo, "#05S05");
    // The reply exists because there is an echo to send, but its own bytes are empty. Code that
    // checks just for the presence of a reply would mistake this for an answer.
    EXPECT_EQ(reaction.reply->bytes, "");
    EXPECT_EQ(reaction.note, "fault silent+echo");
    EXPECT_EQ(simulator_.stats().stops, 0);
}

TEST_F(SimulatorTest, FaultsThatCouldNeverApplyAreRefused) {
    // Two kinds of refusal are covered: faults that contradict each other within one command, and
    // a fault queued behind one that has no end.
    EXPECT_EQ(Control("fault 5 late+silent"),
              "ERR faults late and silent cannot apply to the same command: silent sends no reply");
    EXPECT_EQ(Control("fault 5 late always 900"), "OK");
    EXPECT_EQ(
        Control("fault 5 garbage"),
        "ERR panel 5: late 900 for always comes first: garbage after it would never apply (clear the panel "
        "first, or give both as one fault, late+garbage)");
    EXPECT_EQ(Control("clear 5"), "OK");
    // Arguments pair up with the kinds in order: 900 ms for late, 2 bytes for garbage. Joined as
    // one fault, both apply to the same command, which is what the refused queue could not give.
    EXPECT_EQ(Control("fault 5 late+garbage always 900+2"), "OK");
    const Reaction reaction = Send("#05A");
    ASSERT_TRUE(reaction.reply);
    EXPECT_EQ(reaction.reply->bytes, "?~085\r\n");
    EXPECT_EQ(reaction.reply->delay, std::chrono::milliseconds(900));
    EXPECT_EQ(reaction.note, "fault late 900+garbage 2");
    // The note gives the faults with their arguments, while "what" gives a short description of
    // the reply.
    EXPECT_EQ(reaction.what, "late+garbage reply");
    EXPECT_EQ(Send("#01A").what, "reply");
}

TEST_F(SimulatorTest, RefusedStartIsNotObeyed) {
    ASSERT_FALSE(simulator_.AddFault(1, {FaultKind::REFUSE, 1, 0}));
    EXPECT_EQ(ReplyTo("#01S01"), "N01\r\n");
    EXPECT_EQ(ReplyTo("#01I").substr(4, 1), "R");
    // The refusal was for one command and is used up, so the same stop is now obeyed.
    EXPECT_EQ(ReplyTo("#01S01"), "A01\r\n");
}

TEST_F(SimulatorTest, FaultsStayWithTheirPanel) {
    ASSERT_FALSE(simulator_.AddFault(5, {FaultKind::GARBAGE, 1, 2}));
    EXPECT_EQ(ReplyTo("#01A"), "081\r\n");
    // Two bytes of garbage come before the reply, which itself stays whole. The untouched reply
    // from panel 1 above must not have used the fault up.
    EXPECT_EQ(ReplyTo("#05A"), "?~085\r\n");
    EXPECT_EQ(ReplyTo("#05A"), "085\r\n");
    // An error is expected here, since panel 7 is not played.
    EXPECT_TRUE(simulator_.AddFault(7, {FaultKind::SILENT, 1, 0}));
}

TEST_F(SimulatorTest, RandomFaultsAreNotedAndCounted) {
    // A rate of 1.0 gives a fault on every command, so the count can be checked exactly although
    // the kinds are random.
    simulator_.EnableRandomFaults(1.0, 11);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Send("#01I").note.rfind("fault ", 0), 0u);
    }
    EXPECT_EQ(simulator_.stats().faults, 20);
}

TEST_F(SimulatorTest, CountsWhatHappened) {
    ASSERT_FALSE(simulator_.AddFault(1, {FaultKind::SILENT, 1, 0}));
    ASSERT_FALSE(simulator_.AddFault(1, {FaultKind::SHORT, 1, 2}));
    Send("#01I");    // silent
    Send("#01I");    // short, still a reply
    Send("#07I");    // not played
    Send("#05R05");  // start
    simulator_.OnDiscard();
    // All four frames count as commands, even the one for panel 7. The short reply and the start
    // make two replies. Ignored is 2 from the frame for panel 7 and the discard; the silent
    // command counts as a fault instead.
    EXPECT_EQ(Control("stats"), "OK commands=4 replies=2 starts=1 stops=0 ignored=2 faults=2 collisions=0");
    EXPECT_EQ(Control("reset"), "OK");
    EXPECT_EQ(Control("stats"), "OK commands=0 replies=0 starts=0 stops=0 ignored=0 faults=0 collisions=0");
}

TEST_F(SimulatorTest, ControlStepsTheLine) {
    EXPECT_EQ(Control("set 5 p_suction 123"), "OK");
    EXPECT_EQ(ReplyTo("#05PS"), "123\r\n");
    // From character 7 on, the status holds the suction pressure and CR LF, so the new value must
    // show in both commands.
    EXPECT_EQ(ReplyTo("#05I").substr(7), "123\r\n");
    EXPECT_EQ(Control("fault 5 silent always"), "OK");
    // Asked twice, because a fault set for always must outlast its first command until it is
    // cleared.
    EXPECT_EQ(ReplyTo("#05A"), "(none)");
    EXPECT_EQ(ReplyTo("#05A"), "(none)");
    EXPECT_EQ(Control("clear 5"), "OK");
    EXPECT_EQ(ReplyTo("#05A"), "085\r\n");
    EXPECT_EQ(Control("fault 5 late 1 800"), "OK");
    EXPECT_EQ(Send("#05A").reply->delay, std::chrono::milliseconds(800));
    EXPECT_EQ(Control("set 5 mode M"), "OK");
    EXPECT_EQ(ReplyTo("#05R05"), "N05\r\n");
    // The start was refused in manual mode, yet it is still the last command received.
    EXPECT_EQ(Control("last 5"), "OK #05R05");
    EXPECT_EQ(Control("last 9"), "OK none");
}

using namespace std::chrono_literals;

// Adds the noise helper for tests on moving values, alarms and line faults; clock and simulator
// come from SimulatorTest.
class PlantTest : public SimulatorTest {
  protected:
    std::string Noise() {
        std::string bytes;
        // Takes the noise that has fallen due by now_, so a second call without moving the clock
        // finds nothing new. The type needs its full name because this method hides it.
        for (const zorfr::sim::Noise& noise : simulator_.TakeNoise()) {
            EXPECT_EQ(noise.panel, 5);
            bytes += noise.bytes;
        }
        return bytes;
    }
};

TEST_F(PlantTest, AMovingValueIsWorkedOutForEachReply) {
    EXPECT_EQ(Control("set 5 T2 ramp:150:180:60s"), "OK");
    EXPECT_EQ(ReplyTo("#05TD"), "150\r\n");
    now_ += 30s;
    // Half of the 60 s gives half of the rise: 150 + 15 = 165.
    EXPECT_EQ(ReplyTo("#05TD"), "165\r\n");
    EXPECT_NE(Control("state 5").find(" t_discharge=165 "), std::string::npos);
    EXPECT_EQ(Control("set 5 t_discharge 170"), "OK");
    now_ += 15s;
    EXPECT_EQ(ReplyTo("#05TD"), "170\r\n") << "a plain value stops the motion";
    EXPECT_EQ(Control("set 5 P1 sine:40:10:40s"), "OK");
    now_ += 10s;
    // The sine swings 10 around 40 with a period of 40 s, so after a quarter of it the value is at
    // its top, 50.
    EXPECT_EQ(ReplyTo("#05I"), "090RRRN050\r\n") << "the status reply carries the moving suction pressure";
}

TEST_F(PlantTest, AnAlarmTripsAndClearsWithItsValue) {
    ASSERT_FALSE(simulator_.AddAlarm(*ParseAlarmRule("5:T2>170:ann1.3")));
    EXPECT_TRUE(simulator_.AddAlarm(*ParseAlarmRule("7:T2>170:ann1.3")));
    EXPECT_EQ(Control("set 5 T2 ramp:150:180:60s"), "OK");
    // Offsets count positions from 0, so the third position of the rule "ann1.3" is index 2.
    const std::size_t position3 = test::panel_screen::AnnunciatorAt(2);
    EXPECT_EQ(ReplyTo("#05I").substr(6, 1), "N");
    EXPECT_EQ(ReplyTo("#05DA1").substr(position3, 3), "---");
    // 150 + 30 * 50 / 60 = 175, which is over the limit of 170.
    now_ += 50s;  // 175
    EXPECT_EQ(ReplyTo("#05I").substr(6, 1), "A");
    EXPECT_EQ(ReplyTo("#05DA1").substr(position3, 3), "***");
    EXPECT_EQ(ReplyTo("#05DA1").substr(test::panel_screen::AnnunciatorAt(1), 3), "---")
        << "only its own position";
    now_ += 60s;  // 160, on the way back
    // The alarm goes off by itself once the value is below the limit again; no command resets it.
    EXPECT_EQ(ReplyTo("#05I").substr(6, 1), "N");
    EXPECT_EQ(ReplyTo("#05DA1").substr(position3, 3), "---");
}

TEST_F(PlantTest, AStartObeyedWhileValuesMoveIsKept) {
    EXPECT_EQ(Control("set 5 amps walk:80:90:2"), "OK");
    EXPECT_EQ(ReplyTo("#05S05"), "A05\r\n");
    now_ += 5s;
    // Working out the moving amps again must not bring back an older copy of the panel, or the
    // stop would be undone.
    EXPECT_EQ(ReplyTo("#05I").substr(4, 1), "O");
}

TEST_F(PlantTest, EchoSendsTheCommandBackFirst) {
    EXPECT_EQ(Control("fault 5 echo"), "OK");
    const Reaction reaction = Send("#05A");
    ASSERT_TRUE(reaction.reply);
    EXPECT_EQ(reaction.reply->echo, "#05A");
    // The echo is kept apart from the reply bytes, which stay as they would be without the fault.
    EXPECT_EQ(reaction.reply->bytes, "085\r\n");
    EXPECT_EQ(reaction.note, "fault echo");
    EXPECT_EQ(Send("#05A").reply->echo, "") << "for one command";
}

TEST_F(PlantTest, WrongSettingsSayHowTheReplyWasSent) {
    EXPECT_EQ(Control("fault 5 wrong-settings"), "OK");
    const Reaction reaction = Send("#05A");
    ASSERT_TRUE(reaction.reply);
    // The garbled bytes themselves are not spelled out; they must merely differ from the proper
    // reply, and the note must begin by saying how it was sent.
    EXPECT_NE(reaction.reply->bytes, "085\r\n");
    EXPECT_EQ(reaction.note.rfind("fault wrong-settings (sent at 4800: 5 bytes read as ", 0), 0u)
        << reaction.note;
}

// The noise runs on the test's clock: 100 bytes a second is one byte every 10 ms, the first at once.
TEST_F(PlantTest, BabbleFillsTheLineUntilTheCommandAfterItsCount) {
    EXPECT_FALSE(simulator_.NextNoise());
    EXPECT_EQ(Control("fault 5 babble 2 100"), "OK");
    // The silent fault queues behind the babble. That is allowed because the babble has a count
    // and will end.
    EXPECT_EQ(Control("fault 5 silent"), "OK");
    EXPECT_EQ(simulator_.NextNoise(), now_);
    EXPECT_EQ(Noise().size(), 1u);
    now_ += 100ms;
    // The bytes due at 10, 20 and so on up to 100 ms make ten; the one due at once has already
    // been taken.
    EXPECT_EQ(Noise().size(), 10u) << "whether commands come or not";
    // This command and the next use up the babble's count of two, but the noise goes on until
    // another command arrives.
    EXPECT_EQ(Send("#05A").note, "fault babble 100");
    EXPECT_EQ(ReplyTo("#05A"), "085\r\n") << "answered amid the noise";
    now_ += 50ms;
    EXPECT_EQ(Noise().size(), 5u) << "still after its two commands";
    // The third command moves on to the queued fault, and that is what stops the noise.
    EXPECT_EQ(Send("#05A").note, "fault silent") << "the next command ends it";
    now_ += 50ms;
    EXPECT_EQ(Noise(), "");
    EXPECT_FALSE(simulator_.NextNoise());
    EXPECT_EQ(Control("fault 5 babble always"), "OK");
    now_ += 1s;
    // One byte at once and 50 over the following second make 51.
    EXPECT_EQ(Noise().size(), 51u) << "the default 50 a second";
    EXPECT_EQ(Control("clear 5"), "OK");
    now_ += 1s;
    EXPECT_EQ(Noise(), "");
    // Two commands met the babble and one the silence. The endless babble met no command, so it
    // adds nothing: noise bytes are not counted as faults.
    EXPECT_EQ(simulator_.stats().faults, 3);
}

struct ControlCase {
    std::string line;
    std::string answer;  // the answer starts with this
};

// Joins the simulator fixture with a parameter, so each line runs against a fresh simulator. That
// is why "last 1" can expect none and "stats" can expect zeros.
class ControlCommandTest : public SimulatorTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCommandTest, Answers) {
    const std::string answer = Control(GetParam().line);
    // Compares the beginning only, so a case can leave out the tail of a long answer. The full
    // answer is printed on failure.
    EXPECT_EQ(answer.substr(0, GetParam().answer.size()), GetParam().answer) << answer;
}

// Spaces around a line are ignored, and command names are case sensitive. Panel "05" is read as 5.
// Panel 0 is not a valid number at all, while 7 is valid but not played, so the two errors differ.
// A fault's count and argument may be left out, as in "late always".
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlCommandTest,
    ::testing::Values(
        ControlCase{"ping", "OK"}, ControlCase{"  ping  ", "OK"}, ControlCase{"", "(none)"},
        ControlCase{"   ", "(none)"},
        ControlCase{"state 1",
                    "OK panel=1 running=1 slide=90 slide_mode=R state=R mode=R alarm=N "
                    "p_suction=31 "},
        ControlCase{"state 05", "OK panel=5 running=1 "}, ControlCase{"state 7", "ERR panel 7 is not played"},
        ControlCase{"set 5 t_suction -12", "OK"},
        ControlCase{"set 5 t_suction cold", "ERR t_suction: 'cold' is not a number"},
        ControlCase{"set 5 sp9 100", "ERR sp9: 100 is outside -9..99"},
        ControlCase{"set 7 mode R", "ERR panel 7 is not played"},
        ControlCase{"set 0 mode R", "ERR bad panel '0'"}, ControlCase{"set x mode R", "ERR bad panel 'x'"},
        ControlCase{"set 5 mode", "ERR usage: set P FIELD VALUE"}, ControlCase{"fault 5 late 2 800", "OK"},
        ControlCase{"fault 5 late always", "OK"},
        ControlCase{"fault 5 sluggish", "ERR unknown fault 'sluggish'"},
        ControlCase{"fault 5 babble 1 0", "ERR bad fault argument '0' (1-100000)"},
        ControlCase{"fault 5 echo always", "OK"}, ControlCase{"set 5 T2 ramp:150:180:1m", "OK"},
        ControlCase{"set 5 T2 ramp:150:180", "ERR T2: bad ramp 'ramp:150:180'"},
        ControlCase{"set 5 mode walk:1:2:1", "ERR mode: only fields that hold a number can move"},
        ControlCase{"fault 5 late 0", "ERR bad fault count"},
        ControlCase{"fault 5", "ERR usage: fault P KIND [COUNT] [ARG]"}, ControlCase{"clear 1", "OK"},
        ControlCase{"clear 8", "ERR panel 8 is not played"}, ControlCase{"last 1", "OK none"},
        ControlCase{"ping now", "ERR usage: ping"}, ControlCase{"PING", "ERR unknown command 'PING'"},
        ControlCase{"stats", "OK commands=0 replies=0 starts=0 stops=0 ignored=0 faults=0 collisions=0"}));

}  // namespace
}  // namespace zorfr::sim
