// The command line and the config files: what each accepted line gives, the exact one-line error of each
// refused one, and which source wins when several set the same thing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/command_line/definitions.h"
#include "tools/cli/command_line/parse.h"
#include "tools/cli/commands/help_text.h"
#include "tools/cli/commands/table.h"

namespace zorfr::cli {
namespace {

// Runs written command lines and small config files through ParseCommandLine and compares the
// options or the error that come back. Accepted lines, refused lines and config files are tables
// of cases, each with one test body that calls Parse; the tests after them cover where a value
// came from, the help text and the command table. Parse splits a line into words and adds an
// Environment, whose two fields are the port variable's text and the site file's path. Files are
// written by WriteFile first, and their paths go in through --config or that second field. Apart
// from those files the tests share no state.
ParsedArguments Parse(const std::string& line, const Environment& environment = {}) {
    std::vector<std::string> words;
    std::istringstream in(line);
    // Words are split at whitespace alone, with no quoting, so an argument in a test line, a
    // --config path included, must hold no space. An empty line gives no words at all, which is
    // how the "no command" case arises.
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    // The views point into words, which is gone when Parse returns, so text that a test reads from
    // the result has to be the parser's own copy.
    const std::vector<std::string_view> args(words.begin(), words.end());
    return ParseCommandLine(args, CommandTable(), environment);
}

// A config file of its own for each test, in the test's temporary folder.
std::string WriteFile(const std::string& name, const std::string& content) {
    // The name alone decides the path, so tests that pass the same name write the same file.
    // Opening it empties it first, so nothing of an earlier case is left in it.
    const std::string path = testing::TempDir() + name;
    // Binary mode keeps the line ends as the case wrote them: in text mode Windows would turn each
    // \n into \r\n, and the cases could no longer tell the two apart. The unnamed stream closes at
    // the end of this statement, so the content is on disk before the path is handed out.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A plain function pointer holds the check, so the lambdas in the table can capture nothing: what
// a case expects has to stand inside its own body.
struct Accepted {
    std::string line;
    void (*check)(const Options& options);
};

// GoogleTest finds PrintTo by the argument's type, so it must stay in the same namespace as
// Accepted. With it a failing case shows its command line instead of the bytes of the struct.
void PrintTo(const Accepted& accepted, std::ostream* os) {
    *os << "'" << accepted.line << "'";
}

class AcceptedLine : public testing::TestWithParam<Accepted> {};

// The assertion ends the test when the line was refused, so check never looks at half-filled
// options. The error is dereferenced only in that failure message, where it is known to be there.
TEST_P(AcceptedLine, GivesTheseOptions) {
    const ParsedArguments parsed = Parse(GetParam().line);
    ASSERT_FALSE(parsed.error) << *parsed.error;
    GetParam().check(parsed.options);
}

// A case's test name carries its position in this list, so a case put in the middle renumbers the
// ones after it. New cases at the end keep the old names.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedLine,
    testing::Values(
        Accepted{"info", [](const Options& o) { EXPECT_EQ(o.command, Command::INFO); }},
        Accepted{"-p COM1 read 05I1 05t2",
                 [](const Options& o) {
                     EXPECT_EQ(o.command, Command::READ);
                     EXPECT_EQ(o.settings.port.value, "COM1");
                     // Gates are passed on as typed: 05t2 keeps its small t, while a port name
                     // such as com12 is turned into capitals.
                     EXPECT_EQ(o.read.gates, (std::vector<std::string>{"05I1", "05t2"}));
                 }},
        // Windows needs the device prefix from COM10 on, and the 11-character field has room for it.
        Accepted{"read 05I1 --port com12",
                 [](const Options& o) { EXPECT_EQ(o.settings.port.value, "\\\\.\\COM12"); }},
        Accepted{"read 05I1 -p \\\\.\\COM3",
                 [](const Options& o) { EXPECT_EQ(o.settings.port.value, "COM3"); }},
        Accepted{"read 05I1 -p \\\\.\\com255",
                 [](const Options& o) { EXPECT_EQ(o.settings.port.value, "\\\\.\\COM255"); }},
        Accepted{"read 05I1 -pCOM9 --baud=19200 -d 7 -P odd -s 1.5 -t 95",
                 [](const Options& o) {
                     const Settings& s = o.settings;
                     EXPECT_EQ(s.port.value, "COM9");
                     EXPECT_EQ(s.baud.value, 19200);
                     EXPECT_EQ(s.data_bits.value, 7);
                     // Parity is stored as its Windows code, which is also its place in the list
                     // none, odd, even, mark, space counted from 0. So odd is 1 here and space is
                     // 4 in the next case.
                     EXPECT_EQ(s.parity.value, 1);
                     // This is the Windows code for 1.5 stop bits, not a number of bits: 1 stop
                     // bit is code 0, 1.5 is 1 and 2 is 2.
                     EXPECT_EQ(s.stop_bits.value, 1);
                     EXPECT_EQ(s.timeout_ms.value, 95);
                     // The setting keeps the 95 ms as given and only TimeoutTicks converts it.
                     // With ticks of 10 ms, 95 is 9.5 ticks and gives 10; cutting it to 9 would
                     // wait 90 ms, less than was asked for.
                     EXPECT_EQ(TimeoutTicks(*s.timeout_ms.value), 10);  // rounded up to whole ticks
                     EXPECT_EQ(s.baud.origin.source, Source::COMMAND_LINE);
                     EXPECT_EQ(s.baud.origin.name, "--baud");
                 }},
        Accepted{"-p COM2 -P space -s 2 read 01I1",
                 [](const Options& o) {
                     EXPECT_EQ(o.settings.parity.value, 4);
                     EXPECT_EQ(o.settings.stop_bits.value, 2);
                 }},
        // Given twice, the last one counts.
        Accepted{"-p COM2 -b 4800 read 01I1 -b 9600",
                 [](const Options& o) { EXPECT_EQ(o.settings.baud.value, 9600); }},
        Accepted{"-p COM2 read 01I1",
                 [](const Options& o) {
                     // Not given: the driver's defaults apply later.
                     const Settings& s = o.settings;
                     // These are optionals, so the test asks whether a value is there and not
                     // whether it is zero. The difference matters because 0 is a real setting,
                     // such as parity none.
                     EXPECT_FALSE(s.baud.value || s.data_bits.value || s.parity.value || s.stop_bits.value ||
                                  s.timeout_ms.value);
                 }},
        Accepted{"-p COM2 setpoints 5", [](const Options& o) { EXPECT_EQ(o.panel.panel, 5); }},
        Accepted{"-p COM2 start 07 -y",
                 [](const Options& o) {
                     EXPECT_EQ(o.command, Command::START);
                     EXPECT_EQ(o.panel.panel, 7);
                     EXPECT_TRUE(o.panel.yes);
                 }},
        // A command's own option may come before the command too.
        Accepted{"-p COM2 --yes stop 99", [](const Options& o) { EXPECT_TRUE(o.panel.yes); }},
        Accepted{"-p COM2 stop 99", [](const Options& o) { EXPECT_FALSE(o.panel.yes); }},
        Accepted{"-p COM2 poll 01I1 01P1 -i 250 --count 3",
                 [](const Options& o) {
                     EXPECT_EQ(o.poll.period_ms, 250);
                     EXPECT_EQ(o.poll.count, 3);
                     // The gates of poll sit among the settings, unlike those of read, because a
                     // config file can supply them too.
                     EXPECT_EQ(o.settings.poll_gates.value, (std::vector<std::string>{"01I1", "01P1"}));
                 }},
        Accepted{"-c 2 -i 0 -p COM2 poll 01I1",
                 [](const Options& o) {
                     EXPECT_EQ(o.poll.count, 2);
                     // Zero is a valid period, for rounds that run back to back, while a count of
                     // 0 is refused (see the rejected lines).
                     EXPECT_EQ(o.poll.period_ms, 0);
                 }},
        Accepted{"-p COM2 poll 01I1",
                 [](const Options& o) {
                     // With no --count the value is absent, not 0, so no number stands for "no
                     // limit".
                     EXPECT_FALSE(o.poll.count);
                     EXPECT_EQ(o.poll.period_ms, 1000);
                     EXPECT_TRUE(o.poll.csv.empty());
                 }},
        // -i and --interval are --period under their old names.
        Accepted{"-p COM2 poll 01I1 --interval 300 --csv log.csv --plot trend.svg",
                 [](const Options& o) {
                     EXPECT_EQ(o.poll.period_ms, 300);
                     EXPECT_EQ(o.poll.csv, "log.csv");
                     EXPECT_EQ(o.poll.plot, "trend.svg");
                 }},
        Accepted{"--period=500 --csv - -p COM2 poll 01I1",
                 [](const Options& o) {
                     EXPECT_EQ(o.poll.period_ms, 500);
                     EXPECT_EQ(o.poll.csv, "-");
                 }},
        Accepted{"-p COM2 scan",
                 [](const Options& o) {
                     EXPECT_EQ(o.scan.from, 1);
                     EXPECT_EQ(o.scan.to, 99);
                     // The default timeout depends on the command, and scan has one of its own.
                     EXPECT_EQ(DefaultTimeoutMs(o.command), DEFAULT_SCAN_TIMEOUT_MS);
                 }},
        Accepted{"-p COM2 --from 3 scan --to 3 -t 500",
                 [](const Options& o) {
                     // Both ends belong to the range, so equal ends scan a single panel. Only a
                     // start after the end is refused, as with --from 7 --to 3.
                     EXPECT_EQ(o.scan.from, 3);
                     EXPECT_EQ(o.scan.to, 3);
                     EXPECT_EQ(o.settings.timeout_ms.value, 500);
                 }},
        Accepted{"--json -q --driver C:\\x\\zorfr.dll info",
                 [](const Options& o) {
                     EXPECT_TRUE(o.output.json && o.output.quiet);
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
        Accepted{"-p COM1 read -- 05I1", [](const Options& o) { EXPECT_EQ(o.read.gates.size(), 1u); }},
        Accepted{"-p COM1 --trace read 05I1", [](const Options& o) { EXPECT_TRUE(o.trace.on); }},
        Accepted{"-p COM1 doctor 5 --trace-file line.log", [](const Options& o) {
                     EXPECT_EQ(o.command, Command::DOCTOR);
                     EXPECT_EQ(o.panel.panel, 5);
                     // Naming a trace file turns the trace on by itself; --trace is not on this
                     // line.
                     EXPECT_TRUE(o.trace.on);
                     EXPECT_EQ(o.trace.file, "line.log");
                 }}));

// The error is compared whole, so a reworded message, a changed range or a new setting in a list
// has to be changed here as well.
struct Rejected {
    std::string line;
    std::string error;
};

void PrintTo(const Rejected& rejected, std::ostream* os) {
    *os << "'" << rejected.line << "'";
}

class RejectedLine : public testing::TestWithParam<Rejected> {};

// The first assertion stops the test if the line was accepted, since dereferencing an empty
// optional on the next line would be undefined.
TEST_P(RejectedLine, SaysWhatIsWrong) {
    const ParsedArguments parsed = Parse(GetParam().line);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(*parsed.error, GetParam().error);
}

// Errors name an option by its long name however it was typed: -i 5s is reported as --period. An
// option of another command is refused on either side of the command, so --yes with read fails
// both ways. In "--config info" the word info is taken as the file's name, which leaves no
// command, and that is reported rather than the unreadable file. A near miss such as sacn gets a
// suggestion; frobnicate, close to nothing, is sent to --help.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedLine,
    testing::Values(
        Rejected{"", "no command (see --help)"},
        Rejected{"frobnicate", "unknown command 'frobnicate' (see --help)"},
        Rejected{"reed 05I1", "unknown command 'reed' (did you mean 'read'?)"},
        Rejected{"-p COM3 poll 05I1 --plot out.png",
                 "--plot draws SVG: name the file out.svg (a browser opens it; so does any SVG viewer)"},
        Rejected{"-p COM3 sacn", "unknown command 'sacn' (did you mean 'scan'?)"},
        Rejected{"pol 05I1", "unknown command 'pol' (did you mean 'poll'?)"},
        Rejected{"info --frob", "unknown option '--frob' (see --help)"},
        Rejected{"-x info", "unknown option '-x' (see --help)"},
        Rejected{"read 05I1", "read needs a port: -p COMn (or ZORFR_PORT, or port in a config file)"},
        Rejected{"-p COM1 read", "read needs at least one GATE (e.g. 05I1; see read --help)"},
        Rejected{"-p COM1 poll",
                 "poll needs at least one GATE (e.g. 05I1), or gates in the [poll] of a config file"},
        Rejected{"-p tty0 read 05I1", "--port: bad port name 'tty0' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"--port COM0 read 05I1", "--port: bad port name 'COM0' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"-p COM256 read 05I1", "--port: bad port name 'COM256' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"-p COM1x read 05I1", "--port: bad port name 'COM1x' (want COMn or \\\\.\\COMn, n 1-255)"},
        Rejected{"-p COM1 -b 115200 read 05I1",
                 "--baud: bad baud rate '115200' (110 300 600 1200 2400 4800 9600 14400 19200 38400 57600)"},
        Rejected{"-p COM1 -b fast read 05I1",
                 "--baud: bad baud rate 'fast' (110 300 600 1200 2400 4800 9600 14400 19200 38400 57600)"},
        Rejected{"-p COM1 -d 9 read 05I1", "--data-bits: bad data bits '9' (5-8)"},
        Rejected{"-p COM1 --parity=evn read 05I1", "--parity: bad parity 'evn' (none|odd|even|mark|space)"},
        Rejected{"-p COM1 -s 3 read 05I1", "--stop-bits: bad stop bits '3' (1|1.5|2)"},
        Rejected{"-p COM1 -t 5 read 05I1", "--timeout: bad number '5' (10-60000)"},
        Rejected{"-p COM1 -t 1e3 read 05I1", "--timeout: bad number '1e3' (10-60000)"},
        Rejected{"-p COM1 read 05I1 -t", "--timeout needs a value"},
        Rejected{"--json=yes info", "--json takes no value"},
        Rejected{"-p COM1 setpoints", "setpoints needs one PANEL (01-99)"},
        Rejected{"-p COM1 setpoints 1 2", "setpoints needs one PANEL (01-99), not 2"},
        Rejected{"-p COM1 start 100", "bad panel '100' (01-99)"},
        Rejected{"-p COM1 start 00", "bad panel '00' (01-99)"},
        Rejected{"-p COM1 stop 5a", "bad panel '5a' (01-99)"},
        Rejected{"info extra", "info takes no arguments, not 'extra'"},
        Rejected{"-p COM1 read 05I1 --yes", "--yes is an option of start and stop"},
        Rejected{"-p COM1 --yes read 05I1", "--yes is an option of start and stop"},
        Rejected{"-p COM1 read 05I1 --count 3", "--count is an option of poll"},
        Rejected{"-p COM1 poll 05I1 --from 3", "--from is an option of scan"},
        Rejected{"-p COM1 poll 05I1 -c 0", "--count: bad number '0' (1-1000000000)"},
        Rejected{"-p COM1 -c 0 poll 05I1", "--count: bad number '0' (1-1000000000)"},
        Rejected{"-p COM1 poll 05I1 -i 5s", "--period: bad number '5s' (0-3600000)"},
        Rejected{"-p COM1 read 05I1 --csv x.csv", "--csv is an option of poll"},
        Rejected{"-p COM1 --json poll 05I1 --csv -",
                 "--csv - and --json would both write standard output: give --csv a file"},
        Rejected{"-p COM1 poll 05I1 --csv a.svg --plot a.svg", "--csv and --plot name the same file"},
        Rejected{"-p COM1 scan --from 7 --to 3", "--from 7 is after --to 3"},
        Rejected{"-p COM1 scan --to 100", "--to: bad number '100' (1-99)"},
        Rejected{"-q -v info", "-q and -v exclude each other"},
        Rejected{"help read poll", "help takes one COMMAND at most"},
        Rejected{"help frob", "no command 'frob' (see --help)"},
        Rejected{"help doctr", "no command 'doctr' (did you mean 'doctor'?)"},
        Rejected{"--config info", "no command (see --help)"},
        Rejected{"--trace info",
                 "--trace is an option of read, setpoints, start, stop, poll, scan and doctor: info talks to "
                 "no panel"},
        Rejected{"-p COM1 doctor", "doctor needs one PANEL (01-99)"}));

// A refused line still returns the options read from it, so the caller can report the error in the
// form that was asked for. Here the mistake, -t without a value, is the last word, and both --json
// and the command are still known.
TEST(UsageError, KnowsTheCommandAndJsonForItsDocument) {
    const ParsedArguments parsed = Parse("--json -p COM1 read 05I1 -t");
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.options.command, Command::READ);
    EXPECT_TRUE(parsed.options.output.json);
    // The same mistake without --json shows that the flag comes from the line and is not set by
    // every error.
    EXPECT_FALSE(Parse("-p COM1 read 05I1 -t").options.output.json);
}

TEST(EnvironmentPort, StandsInForTheOptionAndYieldsToIt) {
    // The variable's text goes through the same clean-up as the option's, so com4 becomes COM4.
    // The empty second field means there is no site file.
    EXPECT_EQ(Parse("read 05I1", {"com4", ""}).options.settings.port.value, "COM4");
    EXPECT_EQ(Parse("-p COM12 read 05I1", {"COM4", ""}).options.settings.port.value, "\\\\.\\COM12");
    // The message starts with the variable's name where an option's error has --port, so the user
    // knows which source to correct. Comparing the optional itself also fails properly when there
    // is no error at all.
    EXPECT_EQ(Parse("read 05I1", {"nonsense", ""}).error,
              "ZORFR_PORT: bad port name 'nonsense' (want COMn or \\\\.\\COMn, n 1-255)");
}

// Every source sets something, so each setting shows which one wins over which.
class Precedence : public testing::Test {
  protected:
    void SetUp() override {
        site_ = WriteFile("site.ini",
                          "; the site's file\n"
                          "port = COM1\n"
                          "baud = 4800\n"
                          "data-bits = 7\n"
                          "timeout = 500\n"
                          "[poll]\n"
                          "gates = 05I1 05P1\n");
        config_ = WriteFile("hall2.ini",
                            "port = COM2\n"
                            "baud = 19200\n"
                            "parity = odd\n");
    }

    std::string site_;
    std::string config_;
};

// The line gives poll no gates and is accepted all the same, because the site file's [poll]
// section has them. Each setting is decided separately, so the options end up mixed from four
// sources.
TEST_F(Precedence, CommandLineOverEnvironmentOverConfigOverSiteFile) {
    const ParsedArguments parsed = Parse("--config " + config_ + " -t 200 -P none poll", {"COM3", site_});
    ASSERT_FALSE(parsed.error) << *parsed.error;
    const Settings& s = parsed.options.settings;
    EXPECT_EQ(s.port.value, "COM3");
    EXPECT_EQ(s.port.origin.source, Source::ENVIRONMENT);
    EXPECT_EQ(s.baud.value, 19200);
    EXPECT_EQ(OriginText(s.baud.origin), "--config " + config_ + " line 2");
    EXPECT_EQ(s.data_bits.value, 7);
    EXPECT_EQ(OriginText(s.data_bits.origin), site_ + " line 4");
    // None is code 0 and must still beat the config file's odd, code 1. Precedence therefore goes
    // by whether a source sets a value, never by whether the value is nonzero.
    EXPECT_EQ(s.parity.value, 0);
    // The origin gives the long name although the line says -P.
    EXPECT_EQ(OriginText(s.parity.origin), "command line (--parity)");
    EXPECT_EQ(s.timeout_ms.value, 200);
    EXPECT_EQ(s.poll_gates.value, (std::vector<std::string>{"05I1", "05P1"}));
    EXPECT_EQ(s.poll_gates.origin.line, 7);
    // Both files are listed, even though several of their values lost to a stronger source.
    ASSERT_EQ(parsed.options.config_files.size(), 2u);
    EXPECT_TRUE(parsed.options.config_files[0].read && parsed.options.config_files[1].read);
}

// Each row takes away the strongest source of the row before it. The four sources name four
// different ports, so a wrong winner shows in the port as well as in the recorded source.
TEST_F(Precedence, EachSourceWinsWhenTheOnesAboveItAreSilent) {
    struct Case {
        std::string line;
        // Empty stands for a variable that is not set: the last two rows must fall through to the
        // files and not fail on a bad port name.
        std::string environment_port;
        std::string port;
        Source source;
    };
    const std::vector<Case> cases = {
        {"-p COM4 read 01I1", "COM3", "COM4", Source::COMMAND_LINE},
        {"--config " + config_ + " read 01I1", "COM3", "COM3", Source::ENVIRONMENT},
        {"--config " + config_ + " read 01I1", "", "COM2", Source::CONFIG_FILE},
        {"read 01I1", "", "COM1", Source::SITE_FILE},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = Parse(c.line, {c.environment_port, site_});
        ASSERT_FALSE(parsed.error) << c.line << ": " << *parsed.error;
        EXPECT_EQ(parsed.options.settings.port.value, c.port) << c.line;
        EXPECT_EQ(parsed.options.settings.port.origin.source, c.source) << c.line;
    }
}

TEST_F(Precedence, GatesOnTheCommandLineReplaceTheConfiguredOnes) {
    const ParsedArguments parsed = Parse("poll 01T2", {"", site_});
    ASSERT_FALSE(parsed.error) << *parsed.error;
    // The list is replaced as a whole and not added to: the site file has two gates, and one is
    // left.
    EXPECT_EQ(parsed.options.settings.poll_gates.value, std::vector<std::string>{"01T2"});
}

// A site file is optional, so a missing one is no error; a file named with --config was asked for,
// so a missing one is. That holds even for info, which needs no port.
TEST(SiteFile, IsReadOnlyWhenItIsThere) {
    // The folder does not exist either, so no file written by another test can turn up at this
    // path.
    const std::string missing = testing::TempDir() + "no-such-dir\\zorfr-cli.ini";
    const ParsedArguments parsed = Parse("-p COM1 read 01I1", {"", missing});
    ASSERT_FALSE(parsed.error) << *parsed.error;
    ASSERT_EQ(parsed.options.config_files.size(), 1u);
    // The missing file keeps its entry, marked as not read, so a report can still say where it was
    // looked for.
    EXPECT_FALSE(parsed.options.config_files[0].read);
    EXPECT_EQ(Parse("--config " + missing + " info").error, "cannot read the config file " + missing);
}

// Someone with a broken file needs the help most, so these lines must get through although the
// same file would stop a command.
TEST(SiteFile, ABrokenOneDoesNotHideTheHelp) {
    const std::string broken = WriteFile("broken.ini", "baud = fast\n");
    for (const std::string line : {"--help", "read --help", "help poll", "-V"}) {
        EXPECT_FALSE(Parse(line, {"", broken}).error) << line;
    }
    // The counter-check: info with the same file does fail, so the loop above did not pass merely
    // because the file was ignored.
    EXPECT_TRUE(Parse("info", {"", broken}).error);
}

// An empty error marks a file that must be accepted, and only then is check called. Check gets the
// settings alone, since each case runs the same command.
struct FileCase {
    std::string content;
    std::string error;  // after the file's path; empty: accepted
    void (*check)(const Settings& settings);
};

void PrintTo(const FileCase& file, std::ostream* os) {
    *os << "'" << file.content << "'";
}

class ConfigFile : public testing::TestWithParam<FileCase> {};

TEST_P(ConfigFile, IsReadOrRefusedWithItsLine) {
    const std::string path = WriteFile("case.ini", GetParam().content);
    // Info needs no port and takes no arguments, and no environment is passed, so the settings can
    // come only from the file. A case may leave the port out without causing an error of its own.
    const ParsedArguments parsed = Parse("--config " + path + " info");
    if (GetParam().error.empty()) {
        ASSERT_FALSE(parsed.error) << *parsed.error;
        GetParam().check(parsed.options.settings);
    } else {
        // The path is put in front here because the temporary folder is known only at run time. If
        // the file was wrongly accepted, the empty optional differs from the text and the test
        // fails without a dereference.
        EXPECT_EQ(parsed.error, path + GetParam().error);
    }
}

// Fills the check of the refused files, where it is never called.
void Nothing(const Settings&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFile,
    testing::Values(
        FileCase{
            "; comments\n# and blank lines count\n\nbaud = fast\n",
            " line 4: baud: bad baud rate 'fast' (110 300 600 1200 2400 4800 9600 14400 19200 38400 57600)",
            Nothing},
        FileCase{"timeout = 5\n", " line 1: timeout: bad number '5' (10-60000)", Nothing},
        FileCase{
            "bud = 9600\n",
            " line 1: unknown setting 'bud' (settings: port, baud, data-bits, parity, stop-bits, timeout, "
            "[poll] gates)",
            Nothing},
        FileCase{
            "[scan]\ntimeout = 100\n",
            " line 2: unknown setting 'scan.timeout' (settings: port, baud, data-bits, parity, stop-bits, "
            "timeout, [poll] gates)",
            Nothing},
        FileCase{
            "[poll]\ngates. = 05I1\n",
            " line 2: unknown setting 'poll.gates.' (settings: port, baud, data-bits, parity, stop-bits, "
            "timeout, [poll] gates)",
            Nothing},
        FileCase{"[[poll]]\ngates = 05I1\n", " line 1: '[[poll]]' is not a section (want: [name])", Nothing},
        FileCase{"[poll]\n[]\ngates = 05I1\n", " line 2: '[]' is not a section (want: [name])", Nothing},
        FileCase{"port COM3\n", " line 1: 'port COM3' is not a setting (want: name = value)", Nothing},
        FileCase{"p=\n", " line 1: 'p=' is not a setting (want: name = value)", Nothing},
        FileCase{"port = COM3\nbaud = 9600\nport = COM4\n", " line 3: port is set again (first on line 1)",
                 Nothing},
        FileCase{"port = COM3 COM4\n", " line 1: port takes one value", Nothing},
        FileCase{"port = \"com3\" ; the adapter\r\nDATA_BITS = 7\r\n", "",
                 [](const Settings& s) {
                     // One file with several liberties at once: the quotes and the comment after
                     // the value are dropped, and the port is put in capitals. DATA_BITS is
                     // accepted for data-bits, so neither case nor underscore matters in a name.
                     EXPECT_EQ(s.port.value, "COM3");
                     EXPECT_EQ(s.data_bits.value, 7);
                     EXPECT_EQ(s.data_bits.origin.line, 2);
                 }},
        FileCase{"timeout = 200 ; hall 2\n[poll]\ngates = 05I1 ; the inlet\n", "",
                 [](const Settings& s) {
                     EXPECT_EQ(s.timeout_ms.value, 200);
                     // The words after the semicolon must not turn into gates, which a list split
                     // at spaces would otherwise allow.
                     EXPECT_EQ(s.poll_gates.value, std::vector<std::string>{"05I1"});
                 }},
        FileCase{"\xEF\xBB\xBFport = COM3\r\n", "",
                 [](const Settings& s) {
                     // The file starts with the UTF-8 byte order mark that some Windows editors
                     // write. Left in place it would become part of the first name, and port would
                     // be an unknown setting. In the literal, the p ends the last hex escape; a
                     // name starting with a letter from a to f would be swallowed by it.
                     EXPECT_EQ(s.port.value, "COM3");
                     EXPECT_EQ(s.port.origin.line, 1);
                 }},
        FileCase{"[poll]\ngates = 05I1, 05P1,05T2\n", "",
                 [](const Settings& s) {
                     // The space after a comma is optional and does not end up in the gate's name.
                     EXPECT_EQ(s.poll_gates.value, (std::vector<std::string>{"05I1", "05P1", "05T2"}));
                 }},
        // A comma makes CLI11 split on commas only; the words between them are gates as well.
        FileCase{"[poll]\ngates = 05I1 05T2, 12I4\n", "",
                 [](const Settings& s) {
                     EXPECT_EQ(s.poll_gates.value, (std::vector<std::string>{"05I1", "05T2", "12I4"}));
                 }},
        FileCase{"[poll]\ngates = ,\n", " line 2: poll.gates needs at least one value", Nothing},
        FileCase{"poll.gates = [05I1, 05P1]\nstop-bits = 2\n", "", [](const Settings& s) {
                     // The dotted name does the work of a [poll] heading, and the brackets are
                     // only the list's marks. As no section was opened, stop-bits on the next line
                     // is still a setting of the top level.
                     EXPECT_EQ(s.poll_gates.value, (std::vector<std::string>{"05I1", "05P1"}));
                     EXPECT_EQ(s.poll_gates.origin.line, 1);
                     EXPECT_EQ(s.stop_bits.value, 2);
                 }}));

// The searched texts include the spaces that line up the descriptions, so a change of layout fails
// here as well as a change of wording.
TEST(Help, EveryCommandHasItsOwnListingItsOptions) {
    EXPECT_NE(HelpText(Command::NONE).find("  -p, --port PORT        COM1, COM12"), std::string::npos);
    EXPECT_NE(
        HelpText(Command::POLL)
            .find(
                "usage: zorfr-cli [options] poll [GATE...] [-i MS] [-c N] [--csv FILE] [--plot FILE.svg]\n"),
        std::string::npos)
        << HelpText(Command::POLL);
    // The line ends right after MS: these names are too long for the column, and the description
    // goes on the next line.
    EXPECT_NE(HelpText(Command::POLL).find("  -i, --period, --interval MS\n"), std::string::npos)
        << HelpText(Command::POLL);
    EXPECT_NE(HelpText(Command::POLL).find("  -c, --count N          stop after N rounds"),
              std::string::npos);
    EXPECT_NE(HelpText(Command::START).find("  -y, --yes              send without asking\n"),
              std::string::npos);
    EXPECT_NE(HelpText(Command::SCAN).find("  --from N               first panel number"), std::string::npos);
    EXPECT_EQ(HelpText(Command::INFO).find("--port"), std::string::npos);  // info opens no port
}

// The one command table: every command has an entry, and every entry a runner and help, and a line naming
// it with what its arity asks for parses to it.
TEST(CommandTable, EveryCommandHasARunnerHelpAndParses) {
    // The loop takes the enumerators from HELP to LISTEN as unbroken numbers. A command added
    // after LISTEN is not checked until this bound moves with it.
    for (int c = static_cast<int>(Command::HELP); c <= static_cast<int>(Command::LISTEN); ++c) {
        EXPECT_NE(FindCommand(CommandTable(), static_cast<Command>(c)), nullptr)
            << "command " << c << " has no entry";
        // The program's own name is what a command without an entry would get, so it counts as no
        // name.
        EXPECT_NE(CommandName(static_cast<Command>(c)), "zorfr-cli") << "command " << c << " has no name";
    }
    // Each kind of arity has the shortest arguments that satisfy it, with the space before them. A
    // new arity needs a line here, since at() below throws for a missing key.
    const std::map<Arity, std::string> arguments = {{Arity::NONE, ""},
                                                    {Arity::GATES, " 05I1"},
                                                    {Arity::GATES_OR_SETTING, " 05I1"},
                                                    {Arity::PANEL, " 05"},
                                                    {Arity::TOPIC, " read"}};
    // The first loop looks for commands without an entry; this one goes through the entries and
    // checks that each is complete.
    for (const CommandInfo& info : CommandTable()) {
        const std::string name(CommandName(info.command));
        EXPECT_NE(info.run, nullptr) << name;
        EXPECT_FALSE(info.summary.empty()) << name;
        EXPECT_FALSE(info.details.empty()) << name;
        EXPECT_NE(HelpText(info.command).find(name), std::string::npos) << name;
        // Only commands that talk to a panel get a port, because they are refused without one.
        const ParsedArguments parsed =
            Parse((info.talks ? "-p COM1 " : "") + name + arguments.at(info.arity));
        EXPECT_FALSE(parsed.error) << name << ": " << parsed.error.value_or("");
        // Parsing without an error is not enough: an entry under another command's name would
        // parse too, but to the wrong command.
        EXPECT_EQ(parsed.options.command, info.command) << name;
    }
}

}  // namespace
}  // namespace zorfr::cli
