// The gateway's command line and config files: its own settings, zorfr-cli's line settings, the [gateway]
// section, and the errors each names.
#include <gtest/gtest.h>

#include "tools/gateway/command_line.h"

namespace zorfr::gateway::test {
namespace {

ParsedGatewayLine Parse(std::vector<std::string_view> args) {
    return ParseGatewayLine(args, {});
}

TEST(GatewayLine, TwoPanelsOnAHighPort) {
    const ParsedGatewayLine p = Parse({"-p", "COM5", "--panels", "5,6", "--listen", "127.0.0.1:1502"});
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(p.options.command, GatewayCommand::SERVE);
    EXPECT_EQ(*p.options.line.port.value, "COM5");
    EXPECT_EQ(p.options.gateway.panels, std::vector<int>({5, 6}));
    EXPECT_EQ(p.options.gateway.listen_address, 0x7F000001u);
    EXPECT_EQ(p.options.gateway.listen_port, 1502);
    EXPECT_EQ(p.options.gateway.gates.size(), PanelGates().size());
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
                                       "events.jsonl"});
    ASSERT_FALSE(p.error) << *p.error;
    const GatewaySettings& g = p.options.gateway;
    EXPECT_EQ(*p.options.line.port.value, "\\\\.\\COM12");
    EXPECT_EQ(*p.options.line.baud.value, 4800);
    EXPECT_EQ(g.panels, std::vector<int>({1, 2, 3, 7}));
    EXPECT_EQ(g.gates, std::vector<std::size_t>({*FindGate("I1"), *FindGate("T2"), *FindGate("S1")}));
    EXPECT_EQ(g.period_ms, 500);
    ASSERT_EQ(g.allow.size(), 2u);
    EXPECT_EQ(g.allow[1].network, 0x0A010200u);
    EXPECT_EQ(g.allow[1].mask, 0xFFFFFF00u);
    EXPECT_EQ(g.writable, std::set<int>({2}));
    EXPECT_EQ(g.max_clients, 4u);
    EXPECT_EQ(g.idle_ms, 9000);
    EXPECT_EQ(g.stale_ms, 12000);
    EXPECT_EQ(g.write_deadline_ms, 600);
    EXPECT_EQ(g.order, WordOrder::LOW_FIRST);
    EXPECT_EQ(g.log_file, "events.jsonl");
}

TEST(GatewayLine, Refusals) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
        {{"-p", "COM5"}, "no panels to serve"},
        {{"--panels", "5"}, "no port"},
        {{"-p", "COM5", "--panels", "0"}, "--panels: '0' is no panel number"},
        {{"-p", "COM5", "--panels", "7-3"}, "runs backwards"},
        {{"-p", "COM5", "--panels", "5", "--gates", "X9"}, "--gates: no gate 'X9'"},
        {{"-p", "COM5", "--panels", "5", "--listen", "localhost:502"}, "'localhost' is no IPv4 address"},
        {{"-p", "COM5", "--panels", "5", "--listen", "127.0.0.1:0"}, "--listen"},
        {{"-p", "COM5", "--panels", "5", "--listen", "1.2.3.256"}, "no IPv4 address"},
        {{"-p", "COM5", "--panels", "5", "--allow", "10.0.0.0/33"}, "--allow"},
        {{"-p", "COM5", "--panels", "5", "--allow-writes", "6"}, "panel 6, which is not served"},
        {{"-p", "COM5", "--panels", "5", "--word-order", "big"}, "high-first or low-first"},
        {{"-p", "COM5", "--panels", "5", "--max-clients", "61"}, "--max-clients"},
        {{"-p", "COM5", "--panels", "5", "-b", "fast"}, "bad baud rate 'fast'"},
        {{"map", "--csv", "--json"}, "not both"},
    };
    for (const auto& [args, want] : cases) {
        const ParsedGatewayLine p = Parse(args);
        ASSERT_TRUE(p.error) << want;
        EXPECT_NE(p.error->find(want), std::string::npos) << *p.error;
    }
}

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
    GatewaySettings gateway = DefaultGatewaySettings();
    const std::optional<std::string> error =
        ReadGatewayConfigText(text, "hall2.ini", tools::Source::CONFIG_FILE, line, gateway);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(*line.port.value, "COM3");
    EXPECT_EQ(*line.timeout_ms.value, 500);
    EXPECT_EQ(line.port.origin.line, 2);
    EXPECT_EQ(gateway.panels, std::vector<int>({5, 6}));
    EXPECT_EQ(gateway.listen_address, 0u);
    EXPECT_EQ(gateway.writable, std::set<int>({6}));
    ASSERT_FALSE(gateway.origins.empty());
    EXPECT_EQ(gateway.origins[0].second, "--config hall2.ini line 7");
}

// One reader for the whole file: a comment after a value means the same in [gateway] as in zorfr-cli's part.
TEST(GatewayConfig, ACommentAfterAValueInEverySection) {
    tools::Settings line;
    GatewaySettings gateway = DefaultGatewaySettings();
    const std::optional<std::string> error = ReadGatewayConfigText(
        "timeout = 200 ; hall 2\n[gateway]\npanels = 5 ; hall 2\nlisten = \"0.0.0.0:1502\" ; all\n", "hall2.ini",
        tools::Source::CONFIG_FILE, line, gateway);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(*line.timeout_ms.value, 200);
    EXPECT_EQ(gateway.panels, std::vector<int>({5}));
    EXPECT_EQ(gateway.listen_port, 1502);
    EXPECT_EQ(gateway.shown[0], "5");
}

TEST(GatewayConfig, ASectionOnTheFirstLineOfAFileNotepadSaved) {
    tools::Settings line;
    GatewaySettings gateway = DefaultGatewaySettings();
    const std::optional<std::string> error = ReadGatewayConfigText(
        "\xEF\xBB\xBF[gateway]\r\npanels = 7\r\n", "np.ini", tools::Source::SITE_FILE, line, gateway);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(gateway.panels, std::vector<int>({7}));
}

TEST(GatewayConfig, ErrorsNameTheFileAndLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[gateway]\npanels = 5\npanels = 6\n", "site.ini line 3: gateway.panels is set again (first on line 2)"},
        {"[gateway]\nlisten\n", "site.ini line 2: 'listen' is not a setting"},
        {"[gateway]\npanels = ; none yet\n", "site.ini line 2: 'panels = ; none yet' is not a setting"},
        {"[gateway]\nspeed = 3\n", "site.ini line 2: unknown setting 'speed'"},
        {"[gateway]\nperiod = soon\n", "site.ini line 2: "},
        {"[gateway]\npanels = 5\n[other]\nbaud = 9600\n", "site.ini line 4: unknown setting 'other.baud'"},
        {"baud = fast\n[gateway]\npanels = 5\n", "site.ini line 1: baud: bad baud rate 'fast'"},
    };
    for (const auto& [text, want] : cases) {
        tools::Settings line;
        GatewaySettings gateway = DefaultGatewaySettings();
        const std::optional<std::string> error =
            ReadGatewayConfigText(text, "site.ini", tools::Source::SITE_FILE, line, gateway);
        ASSERT_TRUE(error) << want;
        EXPECT_EQ(error->rfind(want, 0), 0u) << *error;
    }
}

}  // namespace
}  // namespace zorfr::gateway::test
