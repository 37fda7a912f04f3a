// The gateway's service, the part that needs no Windows: its command line, the command line the service
// manager runs and reads back, the log's default place, what the event log gets, the restarts and the
// ports two services would share.
#include "tools/gateway/service.h"

#include <gtest/gtest.h>

namespace zorfr::gateway::test {
namespace {

// Runs tables of inputs through the service's plain functions and compares what comes back, so no
// service is installed or started here. Command words become a parsed command or an error text; a
// program path, a name and a config are quoted into one command line and read back from it. The
// later tests turn log events into event log entries, restart settings into a sentence, and two
// services' settings into a refusal or none. The tests share no state, so their order does not
// matter.
TEST(ServiceCommand, Words) {
    struct Case {
        std::vector<std::string_view> args;
        ServiceAction action;
        std::string name;
        std::string config;
    };
    // Options may stand before the action or after it, as the second row shows. A missing --name
    // gives DEFAULT_SERVICE_NAME except for status, and a missing --config leaves an empty string,
    // not an error.
    const std::vector<Case> cases = {
        {{"install", "--name", "hall2", "--config", "C:\\zorfr\\hall 2.ini"},
         ServiceAction::INSTALL,
         "hall2",
         "C:\\zorfr\\hall 2.ini"},
        {{"--name", "hall2", "install"}, ServiceAction::INSTALL, "hall2", ""},
        {{"install"}, ServiceAction::INSTALL, DEFAULT_SERVICE_NAME, ""},
        {{"uninstall", "--name", "Line_1.b"}, ServiceAction::UNINSTALL, "Line_1.b", ""},
        {{"start"}, ServiceAction::START, DEFAULT_SERVICE_NAME, ""},
        {{"stop", "--name", "a"}, ServiceAction::STOP, "a", ""},
        {{"pause"}, ServiceAction::PAUSE, DEFAULT_SERVICE_NAME, ""},
        {{"continue"}, ServiceAction::CONTINUE, DEFAULT_SERVICE_NAME, ""},
        // Without a name, status shows every gateway service.
        {{"status"}, ServiceAction::STATUS, "", ""},
        {{"status", "--name", "hall2"}, ServiceAction::STATUS, "hall2", ""},
        {{"run", "--name", "hall2", "--config", "C:\\h.ini"}, ServiceAction::RUN, "hall2", "C:\\h.ini"},
    };
    for (const Case& c : cases) {
        const ParsedServiceCommand p = ParseServiceCommand(c.args);
        // The first word labels a failure, so a row in this table needs at least one argument.
        ASSERT_FALSE(p.error) << c.args[0] << ": " << *p.error;
        EXPECT_EQ(p.command.action, c.action) << c.args[0];
        EXPECT_EQ(p.command.name, c.name) << c.args[0];
        EXPECT_EQ(p.command.config, c.config) << c.args[0];
    }
    // Help is recognised with or without an action in front of it.
    EXPECT_TRUE(ParseServiceCommand({"--help"}).command.help);
    EXPECT_TRUE(ParseServiceCommand({"install", "-h"}).command.help);
}

TEST(ServiceCommand, Refusals) {
    // One character over the limit of 64. The table holds views into this string, so it has to
    // outlive the table.
    const std::string long_name(65, 'a');
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{}, "service needs one of: install uninstall start stop pause continue status"},
        {{"restart"}, "service needs one of"},
        {{"install", "stop"}, "not expected: stop"},
        {{"start", "--config", "x.ini"}, "--config is for install"},
        {{"install", "--name", "hall 2"}, "'hall 2' is no service name"},
        {{"install", "--name", "a\\b"}, "is no service name"},
        {{"install", "--name", ".."}, "is no service name"},
        {{"install", "--name", long_name}, "at most 64"},
        {{"install", "--name", ""}, "is no service name"},
        {{"install", "--config", ""}, "--config needs a file name"},
        {{"install", "-p", "COM5"}, "-p"},
    };
    // The wanted text need only occur somewhere in the error. The label is the last word, or
    // "(none)" for the row without arguments, where back() would be undefined.
    for (const auto& [args, want] : cases) {
        const ParsedServiceCommand p = ParseServiceCommand(args);
        ASSERT_TRUE(p.error) << (args.empty() ? "(none)" : args.back());
        EXPECT_NE(p.error->find(want), std::string::npos) << *p.error;
    }
}

// Only arguments that need quotes get them: the share path has no space and stays as it is, while
// an empty argument becomes "" so that it does not vanish. A backslash at the end is doubled, or
// it would escape the closing quote. In the row a\\"b the two backslashes before the quote become
// four, and a fifth escapes the quote itself.
TEST(ServiceCommandLine, ArgumentsComeBackAsGiven) {
    // The C runtime's rules: backslashes are plain unless a quote follows them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"C:\\Program Files\\zorfr\\hall 2.ini", "\"C:\\Program Files\\zorfr\\hall 2.ini\""},
        {"C:\\with space\\", "\"C:\\with space\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"", "\"\""},
        {"\\\\server\\share\\x.ini", "\\\\server\\share\\x.ini"},
    };
    for (const auto& [argument, quoted] : cases) {
        EXPECT_EQ(QuoteArgument(argument), quoted);
        // The argument stands between two plain words, so bad quoting shows up as a wrong count or
        // a damaged y as well as in the argument itself.
        const std::vector<std::string> back = SplitCommandLine("x.exe " + QuoteArgument(argument) + " y");
        ASSERT_EQ(back.size(), 3u) << argument;
        EXPECT_EQ(back[1], argument);
        EXPECT_EQ(back[2], "y");
    }
}

// What ServiceCommandLine writes, ReadServiceCommandLine must recognise, so a change to one needs
// the matching change to the other. The spaces in both paths make the quoting matter.
TEST(ServiceCommandLine, ReadBack) {
    const std::string program = "C:\\Program Files\\zorfr\\zorfr-gateway.exe";
    const std::string line = ServiceCommandLine(program, "hall2", "D:\\plant configs\\hall2.ini");
    const std::optional<ServiceRun> run = ReadServiceCommandLine(line);
    ASSERT_TRUE(run) << line;
    EXPECT_EQ(run->program, program);
    EXPECT_EQ(run->name, "hall2");
    EXPECT_EQ(run->config, "D:\\plant configs\\hall2.ini");
    // A service without a config must still be recognised, with an empty config rather than no
    // result.
    const std::optional<ServiceRun> bare = ReadServiceCommandLine(ServiceCommandLine(program, "x", ""));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->config, "");
    // Another program's service is never taken for one of the gateway's.
    for (const char* foreign :
         {"C:\\Windows\\system32\\svchost.exe -k netsvcs", "C:\\x.exe service",
          "C:\\x.exe service start --name a", "C:\\x.exe service run --name \"a b\"", ""}) {
        // The list includes near misses: the word service with no action, an action other than
        // run, and a run whose name has a space, which the command line refuses too.
        EXPECT_FALSE(ReadServiceCommandLine(foreign)) << foreign;
    }
}

TEST(ServiceLog, BesideTheConfig) {
    // With a config the log goes into the config's folder; without one it goes into the folder
    // given last.
    EXPECT_EQ(DefaultServiceLog("hall2", "D:\\plant\\hall2.ini", "C:\\zorfr\\"), "D:\\plant\\hall2.log");
    EXPECT_EQ(DefaultServiceLog("hall2", "", "C:\\zorfr\\"), "C:\\zorfr\\hall2.log");
    // A config's paths are its folder's: a service runs in the system's folder.
    EXPECT_EQ(PathBeside("D:\\plant\\", "logs\\hall2.jsonl"), "D:\\plant\\logs\\hall2.jsonl");
    // A path that starts with a drive or a network share is complete already and comes back
    // unchanged; only a relative one is put behind the folder.
    EXPECT_EQ(PathBeside("D:\\plant\\", "E:\\logs\\h.jsonl"), "E:\\logs\\h.jsonl");
    EXPECT_EQ(PathBeside("D:\\plant\\", "\\\\server\\logs\\h.jsonl"), "\\\\server\\logs\\h.jsonl");
    // The closing backslash is kept, which is the form PathBeside is given as its folder above.
    EXPECT_EQ(FolderOf("Z:\\tmp\\x\\hall.ini"), "Z:\\tmp\\x\\");
}

TEST(ServiceEvents, StartStopAndEveryFailure) {
    using enum SystemEventType;
    // An empty want means that the event must not reach the event log at all.
    struct Case {
        Event event;
        std::optional<SystemEvent> want;
    };
    // An event's first word does not settle its entry; its fields count too. A line event is a
    // FAILURE for "lost" but INFORMATION for "open", and a write is entered when its result is
    // "failed" but not when it is "refused", which is an answer from the panel.
    const std::vector<Case> cases = {
        {{"start", "serving panels 05", {{"listen", "127.0.0.1:502"}}},
         SystemEvent{INFORMATION, EVENT_STARTED}},
        {{"start", "warning: listening beyond", {{"warning", "no allow-list"}}},
         SystemEvent{WARNING, EVENT_WARNING}},
        {{"stop", "stopped", {}}, SystemEvent{INFORMATION, EVENT_STOPPED}},
        {{"error", "the port is taken", {}}, SystemEvent{FAILURE, EVENT_FAILED}},
        {{"line", "the line does not open", {{"event", "open failed"}}}, SystemEvent{FAILURE, EVENT_LINE}},
        {{"line", "the line failed", {{"event", "lost"}}}, SystemEvent{FAILURE, EVENT_LINE}},
        {{"line", "the line is open", {{"event", "open"}}}, SystemEvent{INFORMATION, EVENT_LINE}},
        {{"panel", "panel 05 does not answer", {{"answers", false}}}, SystemEvent{WARNING, EVENT_PANEL}},
        {{"panel", "panel 05 answers again", {{"answers", true}}}, SystemEvent{INFORMATION, EVENT_PANEL}},
        {{"write", "start failed", {{"result", "failed"}}}, SystemEvent{WARNING, EVENT_WRITE_FAILED}},
        {{"service", "paused", {{"event", "paused"}}}, SystemEvent{INFORMATION, EVENT_PAUSED}},
        {{"service", "continued", {{"event", "continued"}}}, SystemEvent{INFORMATION, EVENT_CONTINUED}},
        // Routine traffic stays in the log file.
        {{"write", "start acknowledged", {{"result", "acknowledged"}}}, std::nullopt},
        {{"write", "refused by the panel", {{"result", "refused"}}}, std::nullopt},
        {{"client", "127.0.0.1:5000 connected", {}}, std::nullopt},
        {{"driver", "driver: opened", {}, true}, std::nullopt},
        {{"exception", "0x02 answered", {}, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<SystemEvent> got = SystemEventFor(c.event);
        // Once both are known to have a value or both to have none, testing got is enough before
        // either is read.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.event.text;
        if (got) {
            EXPECT_EQ(got->type, c.want->type) << c.event.text;
            EXPECT_EQ(got->id, c.want->id) << c.event.text;
        }
    }
}

TEST(ServiceRecovery, Text) {
    // Delays are given in milliseconds and the reset time in seconds. Whole seconds are shortened,
    // so 5000 reads as 5 s, and the last delay is joined with "then".
    EXPECT_EQ(RecoveryText({{true, 5000}, {true, 30000}, {true, 60000}}, FAILURE_RESET_S),
              "restart after 5 s, 30 s, then 60 s; the count starts over after 1 day without a failure");
    // Half a second stays in milliseconds, and a reset time of 0 drops the part about the count.
    EXPECT_EQ(RecoveryText({{true, 500}}, 0), "restart after 500 ms");
    // The entry with false is no restart and adds nothing to the text. 7200 s is not a whole
    // number of days, so it stays in seconds.
    EXPECT_EQ(RecoveryText({{true, 1000}, {false, 0}}, 7200),
              "restart after 1 s; the count starts over after 7200 s without a failure");
    // With no restart in the list, whether it is empty or holds only a false entry, the reset time
    // is left out as well.
    EXPECT_EQ(RecoveryText({}, 86400), "no restart after a failure");
    EXPECT_EQ(RecoveryText({{false, 0}}, 86400), "no restart after a failure");
}

TEST(ServicePorts, NoTwoServicesShareAPort) {
    const IpAddress loopback = IpAddress::V4(LOOPBACK_V4);
    const IpAddress any = IpAddress::V4(0);
    // In order: the name, the serial line, the Modbus address and port, the log file, then the
    // status page's address and port. Rows below that stop at the log have no status page.
    const ServedPorts mine{"hall2", "COM12", loopback, 1502, "D:\\plant\\hall2.log", loopback, 8080};
    struct Case {
        ServedPorts other;
        std::string want;  // empty: no clash
    };
    // Each row with a refusal shares just one thing with mine, so the text shows which check found
    // it. The serial line and the log are compared without regard to case, and \\.\com12 is the
    // device path of COM12. A clash with the other's page or Modbus port also names the setting to
    // change, http for this service's page and listen for its Modbus port.
    const std::vector<Case> cases = {
        {{"hall1", "\\\\.\\com12", loopback, 1503, "D:\\plant\\hall1.log"},
         "the service hall1 already serves \\\\.\\com12"},
        {{"hall1", "COM5", loopback, 1502, "D:\\plant\\hall1.log"}, "already listens on 127.0.0.1:1502"},
        {{"hall1", "COM5", any, 1502, "D:\\plant\\hall1.log"}, "already listens on 0.0.0.0:1502"},
        {{"hall1", "COM5", IpAddress::V4(0x0A000001), 1502, "D:\\plant\\hall1.log"}, ""},
        {{"hall1", "COM5", loopback, 1503, "D:\\plant\\hall1.log"}, ""},
        {{"hall1", "COM1", loopback, 1503, "D:\\plant\\hall1.log"}, ""},
        {{"hall1", "COM5", loopback, 1503, "d:\\PLANT\\hall2.log"}, "already logs to d:\\PLANT\\hall2.log"},
        // The status page's port against the other's page and Modbus port, either way round.
        {{"hall1", "COM5", loopback, 1503, "D:\\plant\\hall1.log", loopback, 8080},
         "already serves its status page on 127.0.0.1:8080: give this line another port (http = ...)"},
        {{"hall1", "COM5", loopback, 1503, "D:\\plant\\hall1.log", any, 8080}, "status page on 0.0.0.0:8080"},
        {{"hall1", "COM5", loopback, 1503, "D:\\plant\\hall1.log", IpAddress::V4(0x0A000001), 8080}, ""},
        {{"hall1", "COM5", loopback, 8080, "D:\\plant\\hall1.log"},
         "already listens on 127.0.0.1:8080: give this line another port (http = ...)"},
        {{"hall1", "COM5", loopback, 1503, "D:\\plant\\hall1.log", loopback, 1502},
         "already serves its status page on 127.0.0.1:1502: give this line another port (listen = ...)"},
        {{"hall1", "COM5", loopback, 1503, "D:\\plant\\hall1.log", loopback, 8081}, ""},
        // The service itself, installed again under its name, is the caller's to refuse.
        {{"hall2", "COM12", loopback, 1502, "D:\\plant\\hall2.log"}, ""},
    };
    for (const Case& c : cases) {
        // The second argument is a list of the other services; here it holds one, so a refusal can
        // come from no other row.
        const Refusal refusal = SharedPort(mine, {c.other});
        if (c.want.empty()) {
            EXPECT_FALSE(refusal) << *refusal;
        } else {
            ASSERT_TRUE(refusal) << c.want;
            EXPECT_NE(refusal->find(c.want), std::string::npos) << *refusal;
        }
    }
    EXPECT_TRUE(
        SharedPort({"hall3", "COM3", any, 1502, "h3.log"}, {{"hall1", "COM1", loopback, 1502, "h1.log"}}));
    // Two services without a status page do not share its port 0.
    EXPECT_FALSE(
        SharedPort({"hall3", "COM3", any, 1503, "h3.log"}, {{"hall1", "COM1", loopback, 1502, "h1.log"}}));
}

}  // namespace
}  // namespace zorfr::gateway::test
