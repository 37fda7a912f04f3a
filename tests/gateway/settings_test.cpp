// The gateway's command line and config files: its own settings, zorfr-cli's line settings, the [gateway]
// section, and the errors each names.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/gateway/command_line.h"

namespace zorfr::gateway::test {
namespace {

// Feeds command lines, config file text and single values through the gateway's parsers and
// compares the settings, errors, warnings or address matches that come out. A refused line or file
// leaves an error text, so the tests assert on the error before they look at the parsed settings,
// and refusals are judged by a piece of that text. Config text fills two objects the caller passes
// in, one for the serial line and one for the gateway. Each test builds its own settings, so no
// state passes between them.
ParsedGatewayLine Parse(std::vector<std::string_view> args) {
    return ParseGatewayLine(args, {});
}

TEST(GatewayLine, TwoPanelsOnAHighPort) {
    const ParsedGatewayLine p = Parse({"-p", "COM5", "--panels", "5,6", "--listen", "127.0.0.1:1502"});
    // GoogleTest evaluates the streamed part when the assertion fails, so *p.error is not
    // dereferenced while the error is empty.
    ASSERT_FALSE(p.error) << *p.error;
    // No command word was given, and that selects SERVE.
    EXPECT_EQ(p.options.command, GatewayCommand::SERVE);
    EXPECT_EQ(*p.options.line.port.value, "COM5");
    EXPECT_EQ(p.options.gateway.panels, std::vector<int>({5, 6}));
    EXPECT_EQ(p.options.gateway.listen_address, IpAddress::V4(LOOPBACK_V4));
    EXPECT_EQ(p.options.gateway.listen_port, 1502);
    // Without --gates the list is as long as PanelGates(). The length is compared here, not the
    // gates themselves.
    EXPECT_EQ(p.options.gateway.gates.size(), PanelGates().size());
    // Serving a panel does not make it writable; that takes --allow-writes.
    EXPECT_TRUE(p.options.gateway.writable.empty());
}

TEST(GatewayLine, EverySetting) {
    const ParsedGatewayLine p = Parse({"-p",
                                       "COM12",
                                       "-b",
                                       "4800",
                                       "-t",
                                       "200",
                                       "--panels",
                                       "1-3,7",
                                       "--gates",
                                       "i1,T2,S1",
                                       "--period",
                                       "500",
                                       "--allow",
                                       "127.0.0.1,10.1.2.0/24",
                                       "--allow-writes",
                                       "2",
                                       "--max-clients",
                                       "4",
                                       "--idle-timeout",
                                       "9",
                                       "--stale",
                                       "12",
                                       "--write-timeout",
                                       "600",
                                       "--word-order",
                                       "low-first",
                                       "--log",
                                       "events.jsonl",
                                       "--log-max-mb",
                                       "2",
                                       "--log-keep",
                                       "3",
                                       "--max-per-address",
                                       "3",
                                       "--request-timeout",
                                       "4",
                                       "--holding-registers",
                                       "as-input",
                                       "--scan",
                                       "A1 a2 S1 every 10; 2,3: T2 every 4"});
    ASSERT_FALSE(p.error) << *p.error;
    const GatewaySettings& g = p.options.gateway;
    // Windows opens ports above COM9 through the device prefix, so COM12 gains it while COM5 in
    // the test above stays as typed. The doubled backslashes are C++ escapes for two backslashes,
    // a dot and one more backslash.
    EXPECT_EQ(*p.options.line.port.value, "\\\\.\\COM12");
    EXPECT_EQ(*p.options.line.baud.value, 4800);
    // A range includes both ends: 1-3,7 becomes 1, 2, 3, 7.
    EXPECT_EQ(g.panels, std::vector<int>({1, 2, 3, 7}));
    // The line said i1 in lower case, so gate names match in either case, and the list keeps the
    // order given.
    EXPECT_EQ(g.gates, std::vector<std::size_t>({*FindGate("I1"), *FindGate("T2"), *FindGate("S1")}));
    EXPECT_EQ(g.period_ms, 500);
    // ASSERT rather than EXPECT, because the next lines index the second rule and must not run on
    // a shorter list.
    ASSERT_EQ(g.allow.size(), 2u);
    // One byte for each part of the address: 0x0A, 0x01, 0x02, 0x00 is 10.1.2.0.
    EXPECT_EQ(g.allow[1].network, IpAddress::V4(0x0A010200));
    // Prefixes count bits of the 128-bit form, in which an IPv4 address sits behind 96 fixed bits,
    // so /24 is kept as 120.
    EXPECT_EQ(g.allow[1].prefix, 96 + 24);
    EXPECT_EQ(g.writable, std::set<int>({2}));
    EXPECT_EQ(g.max_clients, 4u);
    // --idle-timeout, --stale and --request-timeout are given in seconds and kept in milliseconds:
    // 9 becomes 9000. --period and --write-timeout are milliseconds already and pass through
    // unchanged.
    EXPECT_EQ(g.idle_ms, 9000);
    EXPECT_EQ(g.stale_ms, 12000);
    EXPECT_EQ(g.write_deadline_ms, 600);
    EXPECT_EQ(g.order, WordOrder::LOW_FIRST);
    EXPECT_EQ(g.log_file, "events.jsonl");
    // 2 MiB is 2 x 1,048,576 = 2,097,152 bytes.
    EXPECT_EQ(LogRotation(g).max_bytes, 2u << 20);
    EXPECT_EQ(LogRotation(g).keep, 3);
    // Half of the 4 client slots would be 2, so 3 shows that the given value wins over the derived
    // one.
    EXPECT_EQ(PerAddress(g), 3u);
    EXPECT_EQ(g.request_ms, 4000);
    EXPECT_TRUE(g.holding_as_input);
    ASSERT_EQ(g.scan.size(), 2u);
    EXPECT_EQ(g.scan[0].gates, std::vector<std::size_t>({*FindGate("A1"), *FindGate("A2"), *FindGate("S1")}));
    // A class with no panel list before its gates leaves panels empty, and it then applies to
    // panels it does not name, as the last check shows for panel 7.
    EXPECT_TRUE(g.scan[0].panels.empty());
    EXPECT_EQ(g.scan[0].every, 10);
    EXPECT_EQ(g.scan[1].panels, std::vector<int>({2, 3}));
    // Panel 2 is named in the second class, so its T2 is due every 4 rounds. Panel 7 is not, and
    // no other class holds T2, so there it falls back to 1, every round.
    EXPECT_EQ(RoundsBetween(g.scan, 2, *FindGate("T2")), 4);
    EXPECT_EQ(RoundsBetween(g.scan, 7, *FindGate("T2")), 1);
    EXPECT_EQ(RoundsBetween(g.scan, 7, *FindGate("S1")), 10);
}

TEST(GatewayLine, DefaultsThatFollowOtherSettings) {
    // Nine slots make the halving visible: 9 / 2 rounds down to 4. --max-per-address and the log
    // settings are left out so that their defaults show.
    const ParsedGatewayLine p = Parse({"-p", "COM5", "--panels", "5", "--max-clients", "9"});
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(PerAddress(p.options.gateway), 4u);  // half the slots
    EXPECT_EQ(LogRotation(p.options.gateway).max_bytes, 10u << 20);
    EXPECT_EQ(LogRotation(p.options.gateway).keep, 5);
}

TEST(GatewayLine, Refusals) {
    // Each case pairs a command line with a piece of the error it must give. Some fail on one
    // value: nine groups or two :: in an IPv6 address, /33 for IPv4, /129 for IPv6. Others fail on
    // settings taken together: panels without a port, a writable panel that is not served, --csv
    // beside --json. The two unfinished bracket forms must get a message that shows a complete
    // example, [::1]:1502.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"-p", "COM5"}, "no panels to serve"},
        {{"--panels", "5"}, "no port"},
        {{"-p", "COM5", "--panels", "0"}, "--panels: '0' is no panel number"},
        {{"-p", "COM5", "--panels", "7-3"}, "runs backwards"},
        {{"-p", "COM5", "--panels", "5", "--gates", "X9"}, "--gates: no gate 'X9'"},
        {{"-p", "COM5", "--panels", "5", "--listen", "here:502"}, "'here' is no IP address"},
        {{"-p", "COM5", "--panels", "5", "--listen", "[::1"}, "[::1]:1502"},
        {{"-p", "COM5", "--panels", "5", "--listen", "[::1]:"}, "[::1]:1502"},
        {{"-p", "COM5", "--panels", "5", "--listen", "1:2:3:4:5:6:7:8:9"}, "no IP address"},
        {{"-p", "COM5", "--panels", "5", "--listen", "1::2::3"}, "no IP address"},
        {{"-p", "COM5", "--panels", "5", "--allow", "fd00::/129"}, "--allow"},
        {{"-p", "COM5", "--panels", "5", "--listen", "127.0.0.1:0"}, "--listen"},
        {{"-p", "COM5", "--panels", "5", "--listen", "1.2.3.256"}, "no IP address"},
        {{"-p", "COM5", "--panels", "5", "--allow", "10.0.0.0/33"}, "--allow"},
        {{"-p", "COM5", "--panels", "5", "--allow-writes", "6"}, "panel 6, which is not served"},
        {{"-p", "COM5", "--panels", "5", "--word-order", "big"}, "high-first or low-first"},
        {{"-p", "COM5", "--panels", "5", "--max-clients", "61"}, "--max-clients"},
        {{"-p", "COM5", "--panels", "5", "-b", "fast"}, "bad baud rate 'fast'"},
        {{"map", "--csv", "--json"}, "not both"},
        {{"map", "--units", "5,100"}, "'100' is no unit"},
        {{"-p", "COM5", "--panels", "5", "--scan", "S1 every"}, "is no scan class"},
        {{"-p", "COM5", "--panels", "5", "--scan", "S1 every 0"}, "--scan"},
        {{"-p", "COM5", "--panels", "5", "--scan", "X1 every 5"}, "--scan: no gate 'X1'"},
        {{"-p", "COM5", "--panels", "5", "--scan", "0: S1 every 5"}, "no panel number"},
        {{"-p", "COM5", "--panels", "5", "--scan", " ; "}, "needs at least one class"},
        {{"-p", "COM5", "--panels", "5", "--log-keep", "0"}, "--log-keep"},
        {{"-p", "COM5", "--panels", "5", "--log-max-mb", "0"}, "--log-max-mb: bad size '0' (0.01-4096 MiB"},
        {{"-p", "COM5", "--panels", "5", "--holding-registers", "all"}, "set-points or as-input"},
    };
    for (const auto& [args, want] : cases) {
        const ParsedGatewayLine p = Parse(args);
        // Stops before the next line can dereference an empty error; the wanted text tells which
        // case was accepted.
        ASSERT_TRUE(p.error) << want;
        // The piece may stand anywhere in the message, so the wording around it can change without
        // breaking the test.
        EXPECT_NE(p.error->find(want), std::string::npos) << *p.error;
    }
}

// A small disk's log: a size in MiB with up to two decimals, from 0.01 on.
TEST(GatewayLine, LogSizesInFractionsOfAMebibyte) {
    // Expected sizes in bytes: 0.5 MiB is 524,288 and 1.25 MiB is 1,310,720. 0.01 MiB is
    // 10,485.76, cut to 10,485 by the integer division. 4096 MiB is 2^32, one more than 32 bits
    // hold, hence uint64_t and the ull suffix.
    const std::vector<std::pair<std::string, uint64_t>> sizes = {
        {"0.5", 512u << 10}, {"0.01", (1u << 20) / 100}, {"1.25", 1280u << 10}, {"4096", 4096ull << 20}};
    for (const auto& [text, bytes] : sizes) {
        const ParsedGatewayLine p = Parse({"-p", "COM5", "--panels", "5", "--log-max-mb", text});
        ASSERT_FALSE(p.error) << text << ": " << *p.error;
        EXPECT_EQ(LogRotation(p.options.gateway).max_bytes, bytes) << text;
    }
    // Refused for their value: 0.00 is under the smallest size and 4096.01 over the largest.
    // Refused for their form: three decimals, a dot with no digit on one side, a sign, an
    // exponent, a decimal comma, and a run of leading zeros.
    for (const std::string text : {"0.00", "0.001", "1.", ".5", "-1", "4096.01", "1e3", "1,5", "00000.5"}) {
        const ParsedGatewayLine p = Parse({"-p", "COM5", "--panels", "5", "--log-max-mb", text});
        ASSERT_TRUE(p.error) << text;
        EXPECT_NE(p.error->find("--log-max-mb: bad size"), std::string::npos) << *p.error;
    }
}

// The same line without the map command would be refused for lack of a port and panels.
// --word-order still counts, so the map can be asked for in either order.
TEST(GatewayLine, TheMapNeedsNoLine) {
    const ParsedGatewayLine p = Parse({"map", "--json", "--word-order", "low-first"});
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(p.options.command, GatewayCommand::MAP);
    EXPECT_EQ(p.options.map_format, MapFormat::JSON);
    EXPECT_EQ(p.options.gateway.order, WordOrder::LOW_FIRST);
}

TEST(GatewayConfig, TheGatewaySectionBesideZorfrClisSettings) {
    const std::string text =
        "; hall 2\nport = COM3\ntimeout = 500\n[poll]\ngates = 05I1\n[gateway]\npanels = 5, 6\n"
        "listen = 0.0.0.0:1502\nallow-writes = 6\n";
    tools::Settings line;
    // The reader writes into settings that exist already, so the gateway starts from its defaults
    // and the file changes what it names.
    GatewaySettings gateway = DefaultGatewaySettings();
    const std::optional<std::string> error =
        ReadGatewayConfigText(text, "hall2.ini", tools::Source::CONFIG_FILE, line, gateway);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(*line.port.value, "COM3");
    EXPECT_EQ(*line.timeout_ms.value, 500);
    EXPECT_EQ(line.port.origin.line, 2);
    EXPECT_EQ(gateway.panels, std::vector<int>({5, 6}));
    EXPECT_EQ(gateway.listen_address, IpAddress::V4(0));
    EXPECT_EQ(gateway.writable, std::set<int>({6}));
    ASSERT_FALSE(gateway.origins.empty());
    // panels is the first key in [gateway], so its origin comes first, and it names the source,
    // the file and the line.
    EXPECT_EQ(gateway.origins[0].second, "--config hall2.ini line 7");
}

// One reader for the whole file: a comment after a value means the same in [gateway] as in zorfr-cli's part.
TEST(GatewayConfig, ACommentAfterAValueInEverySection) {
    tools::Settings line;
    GatewaySettings gateway = DefaultGatewaySettings();
    // A key ahead of the first section header, such as timeout, goes to the line settings. The
    // listen value is also quoted, so both the quotes and the comment after them have to go before
    // the address is parsed.
    const std::optional<std::string> error = ReadGatewayConfigText(
        "timeout = 200 ; hall 2\n[gateway]\npanels = 5 ; hall 2\nlisten = \"0.0.0.0:1502\" ; all\n",
        "hall2.ini", tools::Source::CONFIG_FILE, line, gateway);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(*line.timeout_ms.value, 200);
    EXPECT_EQ(gateway.panels, std::vector<int>({5}));
    EXPECT_EQ(gateway.listen_port, 1502);
    // The text kept for display is the value alone, without the comment that followed it.
    EXPECT_EQ(gateway.shown[0], "5");
}

TEST(GatewayConfig, ASectionOnTheFirstLineOfAFileNotepadSaved) {
    tools::Settings line;
    GatewaySettings gateway = DefaultGatewaySettings();
    // The three bytes in front are a UTF-8 byte order mark. Left in place, they would keep the
    // first line from starting with a bracket, and panels would not land in [gateway]. The line
    // ends are CR LF, so the CR must not become part of the value 7.
    const std::optional<std::string> error = ReadGatewayConfigText(
        "\xEF\xBB\xBF[gateway]\r\npanels = 7\r\n", "np.ini", tools::Source::SITE_FILE, line, gateway);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(gateway.panels, std::vector<int>({7}));
}

TEST(GatewayConfig, ErrorsNameTheFileAndLine) {
    // Each error starts with the file and line. A key set twice names both lines, a value that is
    // nothing but a comment counts as no setting, and a key in an unknown section is shown with
    // that section, as other.baud. The period case gives the place alone and leaves the rest of
    // the message open.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[gateway]\npanels = 5\npanels = 6\n",
         "site.ini line 3: gateway.panels is set again (first on line 2)"},
        {"[gateway]\nlisten\n", "site.ini line 2: 'listen' is not a setting"},
        {"[gateway]\npanels = ; none yet\n", "site.ini line 2: 'panels = ; none yet' is not a setting"},
        {"[gateway]\nspeed = 3\n", "site.ini line 2: unknown setting 'speed'"},
        {"[gateway]\nperiod = soon\n", "site.ini line 2: "},
        {"[gateway]\npanels = 5\n[other]\nbaud = 9600\n", "site.ini line 4: unknown setting 'other.baud'"},
        {"baud = fast\n[gateway]\npanels = 5\n", "site.ini line 1: baud: bad baud rate 'fast'"},
    };
    for (const auto& [text, want] : cases) {
        // Both objects are new for each case; settings left from an earlier one could make a first
        // panels line look like a repeat.
        tools::Settings line;
        GatewaySettings gateway = DefaultGatewaySettings();
        const std::optional<std::string> error =
            ReadGatewayConfigText(text, "site.ini", tools::Source::SITE_FILE, line, gateway);
        ASSERT_TRUE(error) << want;
        // rfind from position 0 can match at the very start and nowhere else, so this asks whether
        // the error begins with the wanted text.
        EXPECT_EQ(error->rfind(want, 0), 0u) << *error;
    }
}

}  // namespace
}  // namespace zorfr::gateway::test

namespace zorfr::gateway::test {
namespace {

// check-config's warnings: what the settings together will do in service.
TEST(SettingWarnings, WhatBitesInService) {
    // The driver's settings are handed to SettingWarnings beside the options. Just the last case
    // passes -b; the others name no speed, and 9600 baud is what this line supplies.
    const LineSettings driver{9600, 8, 0, 2};  // 9600 8E1
    struct Case {
        std::vector<std::string_view> args;
        std::vector<std::string> want;  // a part of each warning, in order
    };
    // With -t 100 a silent panel's request takes 20 + 4 x 100 = 420 ms, under the 800 ms write
    // timeout; without -t it takes 20 + 4 x 1000 = 4020 ms and draws the first warning. A slow
    // class multiplies the round: 10 rounds of about 67 s make some 672 s. In the last case 20
    // rounds make about 225 s, so one round is near 11 s and only the class outlasts --stale.
    // Several parts end at the decimal point, so the tenths are free to change.
    const std::vector<Case> cases = {
        {{"--panels", "5,6", "-t", "100"}, {}},
        {{"--panels", "5,6"},
         {"--write-timeout 800 ms is shorter than a silent panel's request (20 ms + 4 x 1000 ms)"}},
        {{"--panels", "5", "-t", "100", "--listen", "0.0.0.0:502", "--allow-writes", "5"},
         {"listening on 0.0.0.0:502 with no --allow list: any host that reaches it may read the panels, and "
          "start"}},
        {{"--panels", "5", "-t", "100", "--listen", "10.1.2.3", "--allow", "10.1.2.0/24"}, {}},
        // 99 panels at 9600 baud: the screens alone (annunciators, set points) take about 2 s a panel.
        {{"--panels", "1-99", "-t", "100"},
         {"a round of 99 panels takes about 250.", "longer than --stale 30 s"}},
        {{"--panels", "1-99", "-t", "100", "--scan", "A1 A2 A3 A4 S1 every 10"},
         {"01A1 is read every 10 rounds, about every 672.", "a round of 99 panels takes about 67.",
          "fewer gates"}},
        {{"--panels", "1-99", "-t", "100", "--stale", "600"}, {}},
        {{"--panels", "1-9", "-t", "100", "-b", "19200", "--scan", "S1 every 20"},
         {"01S1 is read every 20 rounds, about every 225.", "raise --stale"}},
    };
    for (const Case& c : cases) {
        // Every case gets the same port in front, since a line without one is refused before any
        // warning is worked out.
        std::vector<std::string_view> args = {"-p", "COM5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ParsedGatewayLine p = Parse(args);
        ASSERT_FALSE(p.error) << *p.error;
        const std::vector<SettingWarning> got = SettingWarnings(p.options, driver);
        std::string all;
        for (const SettingWarning& w : got) {
            all += w.text + "\n";
        }
        // Each search starts where the previous part was found, which enforces the order of the
        // warnings. Once a part is missing, the position is npos and the parts after it fail too.
        std::size_t at = 0;
        for (const std::string& part : c.want) {
            at = all.find(part, at);
            EXPECT_NE(at, std::string::npos) << "no '" << part << "' in:\n" << all;
        }
        // An empty list means silence: any warning at all fails the case.
        if (c.want.empty()) {
            EXPECT_EQ(all, "");
        }
    }
}

}  // namespace
}  // namespace zorfr::gateway::test

namespace zorfr::gateway::test {
namespace {

TEST(Addresses, WhereToListen) {
    // A bare number is a port on loopback and a bare address takes port 502. Brackets separate an
    // IPv6 address from its port, so fe80::1:2 without them is all address. Of two equally long
    // runs of zeros the first is shortened: 2001:DB8:0:0:1:0:0:1 gives 2001:db8::1:0:0:1, in lower
    // case. An IPv4-mapped address is written as plain IPv4.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1502", "127.0.0.1:1502"},
        {"localhost", "127.0.0.1:502"},
        {"localhost:1502", "127.0.0.1:1502"},
        {"0.0.0.0", "0.0.0.0:502"},
        {"[::1]:1502", "[::1]:1502"},
        {"[::]", "[::]:502"},
        {"::", "[::]:502"},
        {"fe80::1:2", "[fe80::1:2]:502"},
        {"[2001:DB8:0:0:1:0:0:1]:5020", "[2001:db8::1:0:0:1]:5020"},
        {"[::ffff:10.1.2.3]:7", "10.1.2.3:7"},
    };
    for (const auto& [text, want] : cases) {
        const Result<std::pair<IpAddress, uint16_t>> listen = ParseListen("--listen", text);
        ASSERT_TRUE(listen) << text << ": " << listen.error();
        EXPECT_EQ(EndpointText(listen->first, listen->second), want) << text;
    }
}

// The allow-list in both families; an IPv4 client of a dual-stack listener comes as a mapped address.
TEST(Addresses, TheAllowListInBothFamilies) {
    GatewaySettings s = DefaultGatewaySettings();
    // The setter returns an error or nothing, so ASSERT_FALSE means the list was taken.
    ASSERT_FALSE(TakeGatewaySetting(s, "allow", "--allow", "10.1.2.0/24, fd00::/8, localhost", "test"));
    const std::vector<std::pair<std::string, bool>> cases = {
        {"10.1.2.9", true}, {"10.1.3.1", false}, {"fd12::5", true},    {"fe80::1", false},
        {"::1", true},      {"127.0.0.1", true}, {"127.0.0.2", false}, {"::ffff:10.1.2.200", true},
    };
    for (const auto& [text, allowed] : cases) {
        const Result<IpAddress> address = ParseAddress("test", text);
        ASSERT_TRUE(address) << text;
        // One matching rule is enough, whatever its place in the list.
        const bool matched = std::any_of(s.allow.begin(), s.allow.end(),
                                         [&](const AllowRule& r) { return Matches(r, *address); });
        EXPECT_EQ(matched, allowed) << text;
    }
}

}  // namespace
}  // namespace zorfr::gateway::test
