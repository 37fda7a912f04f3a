/*
 * Builds simulators from command line options and checks the panels that come out, or the exact
 * error text. Build runs ParseOptions and then BuildSimulator, the two steps that turn arguments
 * into a Simulator. Value files are written to a temporary path owned by the fixture, and must be
 * written before Build reads them.
 */
#include "tools/sim/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_of.h"

namespace zorfr::sim {
namespace {

class SetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep the paths apart when several tests or test runs are
        // going at once.
        path_ = std::filesystem::temp_directory_path() /
                ("zorfr-sim-values-" + std::to_string(::getpid()) + "-" + test->name() + ".txt");
    }
    // Removing a file that was never written is no error, so tests without a values file need no
    // special care.
    void TearDown() override { std::filesystem::remove(path_); }

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next line runs.
    void WriteValues(const std::string& text) { std::ofstream(path_) << text; }

    Result<std::unique_ptr<Simulator>> Build(std::vector<std::string_view> args) {
        // Puts a port in front of the test's own options, so the tests list just what they are
        // about. The arguments are views: the strings behind them must live until the call
        // returns.
        args.insert(args.begin(), {"--port", "x"});
        const Result<Config> config = ParseOptions(args);
        EXPECT_TRUE(config) << config.error();
        return BuildSimulator(*config);
    }

    std::string file() const { return path_.string(); }

    std::filesystem::path path_;
};

TEST_F(SetupTest, ValueFilesFirstThenSetsThenFaults) {
    WriteValues("# two panels\n5 t_suction -30\n5 amps 99\n7 mode M\n");
    const std::string path = file();
    // Panel 5 gets amps 99 from the file and 12 from --set, so reading 12 proves the order. Its
    // t_suction stands in the file alone and must survive.
    Result<std::unique_ptr<Simulator>> simulator =
        Build({"--panels", "5,7", "--values", path, "--set", "5:amps=12", "--fault", "7:silent:always"});
    ASSERT_TRUE(simulator) << simulator.error();
    const std::optional<PanelState> five = (*simulator)->Panel(5);
    EXPECT_EQ(five->t_suction, -30);
    EXPECT_EQ(five->amps, 12);
    EXPECT_EQ((*simulator)->Panel(7)->mode, 'M');
    EXPECT_EQ((*simulator)->OnFrame(FrameOf("#07A")).note, "fault silent");
}

TEST_F(SetupTest, MovingValuesAndAlarmsFromTheCommandLineAndTheValuesFile) {
    WriteValues("5 T2 ramp:150:180:60s\n5 p_oil walk:50:60:1:3\n");
    const std::string path = file();
    Result<std::unique_ptr<Simulator>> simulator = Build(
        {"--panels", "5", "--values", path, "--set", "5:T3=sine:120:10:20s", "--alarm", "5:T2>170:ann1.3"});
    ASSERT_TRUE(simulator) << simulator.error();
    const std::optional<PanelState> five = (*simulator)->Panel(5);
    // No test clock is passed here, so the ramp runs in real time. Going from 150 to 180 in 60 s
    // it gains half a unit a second, hence a small range rather than one number.
    EXPECT_GE(five->t_discharge, 150);
    EXPECT_LE(five->t_discharge, 151) << "the ramp has just started";
    // The walk between 50 and 60 begins in the middle, and the sine around 120 begins at its
    // centre and rises.
    EXPECT_EQ(five->p_oil, 55);
    EXPECT_GE(five->t_oil, 120);
    EXPECT_EQ(five->alarm, 'N');
    Result<std::unique_ptr<Simulator>> hot =
        Build({"--panels", "5", "--set", "5:T2=200", "--alarm", "5:T2>170:ann1.3"});
    ASSERT_TRUE(hot) << hot.error();
    // A fixed 200 is above the limit of 170, and the alarm already shows though no command has
    // been sent.
    EXPECT_EQ((*hot)->Panel(5)->alarm, 'A');
}

TEST_F(SetupTest, NamesWhatIsWrong) {
    WriteValues("5 amps 10\n\n5 colour red\n");
    const std::string path = file();
    EXPECT_EQ(Build({"--panels", "5", "--values", path}).error(), path + " line 3: unknown field 'colour'");
    EXPECT_EQ(Build({"--values", "/nonexistent/values"}).error(),
              "--values: cannot read /nonexistent/values");
    EXPECT_EQ(Build({"--set", "3:amps=1"}).error(), "--set: panel 3 is not played");
    EXPECT_EQ(Build({"--set", "1:amps=1000"}).error(), "--set: amps: 1000 is outside 0..999");
    EXPECT_EQ(Build({"--fault", "2:late"}).error(), "--fault: panel 2 is not played");
    // A second fault can take its turn only when the first runs out, which one set for always does
    // not do.
    EXPECT_EQ(
        Build({"--fault", "1:echo:always", "--fault", "1:late:1:900"}).error(),
        "--fault: panel 1: echo for always comes first: late after it would never apply (clear the panel "
        "first, or give both as one fault, echo+late)");
    EXPECT_EQ(Build({"--alarm", "2:T2>1:ann1.1"}).error(), "--alarm: panel 2 is not played");
    EXPECT_EQ(Build({"--set", "1:mode=ramp:1:2:1s"}).error(),
              "--set: mode: only fields that hold a number can move");
    // The whole range of a motion is checked up front: 900 would fit, but the ramp would leave the
    // field's range at 1000.
    EXPECT_EQ(Build({"--set", "1:T2=ramp:900:1200:1s"}).error(),
              "--set: T2: it would move over 900..1200, outside 0..999");
    // Finding the text at position 0 means the error starts with it; the explanation after it is
    // left open.
    EXPECT_EQ(Build({"--set", "1:T2=sine:100:5"}).error().rfind("--set: T2: bad sine 'sine:100:5': ", 0), 0u);
}

}  // namespace
}  // namespace zorfr::sim
