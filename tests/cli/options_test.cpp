// The command line: argv cases and what they give, or the exact one-line usage error.
#include "tools/cli/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zorfr::cli {
namespace {

Result<Options> Parse(const std::string& line, std::string_view env_port = {}) {
    static std::vector<std::string> words;  // the views below point into it
    words.clear();
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    std::vector<std::string_view> args(words.begin(), words.end());
    return ParseCommandLine(args, env_port);
}

struct Accepted {
    std::string line;
    void (*check)(const Options& options);
};

void PrintTo(const Accepted& accepted, std::ostream* os) {
    *os << "'" << accepted.line << "'";
}

class AcceptedLine : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedLine, GivesTheseOptions) {
    const Result<Options> options = Parse(GetParam().line);
    ASSERT_TRUE(options) << options.error();
    GetParam().check(*options);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedLine,
    testing::Values(
        Accepted{"info", [](const Options& o) { EXPECT_EQ(o.command, Command::INFO); }},
        Accepted{"-p COM1 read 05I1 05t2",
                 [](const Options& o) {
                     EXPECT_EQ(o.command, Command::READ);
                     EXPECT_EQ(o.line.port, "COM1");
                     EXPECT_EQ(o.gates, (std::vector<std::string>{"05I1", "05t2"}));
                 }},
        // Windows needs the device prefix from COM10 on, and the 11-character field has room for it.
        Accepted{"read 05I1 --port com12", [](const Options& o) { EXPECT_EQ(o.line.port, "\\\\.\\COM12"); }},
        Accepted{"read 05I1 -p \\\\.\\COM3", [](const Options& o) { EXPECT_EQ(o.line.port, "COM3"); }},
        Accepted{"read 05I1 -p \\\\.\\com255",
                 [](const Options& o) { EXPECT_EQ(o.line.port, "\\\\.\\COM255"); }},
        Accepted{"read 05I1 -pCOM9 --baud=19200 -d 7 -P odd -s 1.5 -t 95",
                 [](const Options& o) {
                     EXPECT_EQ(o.line.port, "COM9");
                     EXPECT_EQ(o.line.baud, 19200);
                     EXPECT_EQ(o.line.data_bits, 7);
                     EXPECT_EQ(o.line.parity, 1);
                     EXPECT_EQ(o.line.stop_bits, 1);
                     EXPECT_EQ(TimeoutMs(o), 95);
                     EXPECT_EQ(TimeoutTicks(TimeoutMs(o)), 10);  // rounded up to whole ticks
                 }},
        Accepted{"-p COM2 -P space -s 2 read 01I1",
                 [](const Options& o) {
                     EXPECT_EQ(o.line.parity, 4);
                     EXPECT_EQ(o.line.stop_bits, 2);
                 }},
        Accepted{"-p COM2 read 01I1",
                 [](const Options& o) {
                     // Not given: the driver's defaults apply.
                     EXPECT_FALSE(o.line.baud || o.line.data_bits || o.line.parity || o.line.stop_bits);
                     EXPECT_EQ(TimeoutMs(o), DEFAULT_TIMEOUT_MS);
                 }},
        Accepted{"-p COM2 setpoints 5", [](const Options& o) { EXPECT_EQ(o.panel, 5); }},
        Accepted{"-p COM2 start 07 -y",
                 [](const Options& o) {
                     EXPECT_EQ(o.command, Command::START);
                     EXPECT_EQ(o.panel, 7);
                     EXPECT_TRUE(o.yes);
                 }},
        Accepted{"-p COM2 stop 99", [](const Options& o) { EXPECT_FALSE(o.yes); }},
        Accepted{"-p COM2 poll 01I1 01P1 -i 250 --count 3",
                 [](const Options& o) {
                     EXPECT_EQ(o.interval_ms, 250);
                     EXPECT_EQ(o.count, 3);
                 }},
        Accepted{"-p COM2 poll 01I1", [](const Options& o) { EXPECT_FALSE(o.count); }},
        Accepted{"-p COM2 scan",
                 [](const Options& o) {
                     EXPECT_EQ(o.from, 1);
                     EXPECT_EQ(o.to, 99);
                     EXPECT_EQ(TimeoutMs(o), DEFAULT_SCAN_TIMEOUT_MS);
                 }},
        Accepted{"-p COM2 scan --from 3 --to 3 -t 500",
                 [](const Options& o) {
                     EXPECT_EQ(o.from, 3);
                     EXPECT_EQ(TimeoutMs(o), 500);
                 }},
        Accepted{"--json -q --driver C:\\x\\zorfr.dll info",
                 [](const Options& o) {
                     EXPECT_TRUE(o.json && o.quiet);
                     EXPECT_EQ(o.driver, "C:\\x\\zorfr.dll");
                 }},
        // Help needs neither the command's arguments nor a port.
        Accepted{"read --help",
                 [](const Options& o) {
                     EXPECT_TRUE(o.help);
                     EXPECT_EQ(o.command, Command::READ);
                 }},
        Accepted{"help scan", [](const Options& o) { EXPECT_EQ(o.help_topic, Command::SCAN); }},
        Accepted{"-h", [](const Options& o) { EXPECT_EQ(o.command, Command::NONE); }},
        Accepted{"-p COM1 read -- 05I1", [](const Options& o) { EXPECT_EQ(o.gates.size(), 1u); }}));

struct Rejected {
    std::string line;
    std::string error;
};

void PrintTo(const Rejected& rejected, std::ostream* os) {
    *os << "'" << rejected.line << "'";
}

class RejectedLine : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedLine, SaysWhatIsWrong) {
    const Result<Options> options = Parse(GetParam().line);
    ASSERT_FALSE(options);
    EXPECT_EQ(options.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedLine,
    testing::Values(
        Rejected{"", "no command (see --help)"},
        Rejected{"frobnicate", "unknown command 'frobnicate' (see --help)"},
        Rejected{"info --frob", "unknown option '--frob' (see --help)"},
        Rejected{"-x info", "unknown option '-x' (see --help)"},
        Rejected{"read 05I1", "read needs a port: -p COMn (or set ZORFR_PORT)"},
        Rejected{"-p COM1 read", "read needs at least one GATE (e.g. 05I1; see read --help)"},
        Rejected{"-p tty0 read 05I1", "-p: bad port name 'tty0' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"--port COM0 read 05I1", "--port: bad port name 'COM0' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"-p COM256 read 05I1", "-p: bad port name 'COM256' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"-p COM1x read 05I1", "-p: bad port name 'COM1x' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"-p COM1 -b 115200 read 05I1",
                 "-b: bad baud rate '115200' (110 300 600 1200 2400 4800 9600 14400 19200 38400 57600)"},
        Rejected{"-p COM1 -b fast read 05I1",
                 "-b: bad baud rate 'fast' (110 300 600 1200 2400 4800 9600 14400 19200 38400 57600)"},
        Rejected{"-p COM1 -d 9 read 05I1", "-d: bad data bits '9' (5-8)"},
        Rejected{"-p COM1 --parity=evn read 05I1", "--parity: bad parity 'evn' (none|odd|even|mark|space)"},
        Rejected{"-p COM1 -s 3 read 05I1", "-s: bad stop bits '3' (1|1.5|2)"},
        Rejected{"-p COM1 -t 5 read 05I1", "-t: bad number '5' (10-60000)"},
        Rejected{"-p COM1 -t 1e3 read 05I1", "-t: bad number '1e3' (10-60000)"},
        Rejected{"-p COM1 read 05I1 -t", "-t needs a value"},
        Rejected{"--json=yes info", "--json takes no value"},
        Rejected{"-p COM1 setpoints", "setpoints needs one PANEL (01-99)"},
        Rejected{"-p COM1 setpoints 1 2", "setpoints needs one PANEL (01-99), not 2"},
        Rejected{"-p COM1 start 100", "bad panel '100' (01-99)"},
        Rejected{"-p COM1 start 00", "bad panel '00' (01-99)"},
        Rejected{"-p COM1 stop 5a", "bad panel '5a' (01-99)"},
        Rejected{"info extra", "info takes no arguments, not 'extra'"},
        Rejected{"-p COM1 read 05I1 --yes", "--yes is an option of start and stop"},
        Rejected{"-p COM1 read 05I1 --count 3", "--count is an option of poll"},
        Rejected{"-p COM1 poll 05I1 --from 3", "--from is an option of scan"},
        Rejected{"-p COM1 poll 05I1 -c 0", "-c: bad number '0' (1-1000000000)"},
        Rejected{"-p COM1 scan --from 7 --to 3", "--from 7 is after --to 3"},
        Rejected{"-p COM1 scan --to 100", "--to: bad number '100' (1-99)"},
        Rejected{"-q -v info", "-q and -v exclude each other"},
        Rejected{"help read poll", "help takes one COMMAND at most"},
        Rejected{"help frob", "no command 'frob' (see --help)"}));

TEST(EnvironmentPort, StandsInForTheOptionAndYieldsToIt) {
    EXPECT_EQ(Parse("read 05I1", "com4")->line.port, "COM4");
    EXPECT_EQ(Parse("-p COM12 read 05I1", "COM4")->line.port, "\\\\.\\COM12");
    EXPECT_EQ(Parse("read 05I1", "nonsense").error(),
              "ZORFR_PORT: bad port name 'nonsense' (want COMn or \\\\.\\COMn, n 1-255)");
}

}  // namespace
}  // namespace zorfr::cli
