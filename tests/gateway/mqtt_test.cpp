// The gateway's MQTT side without a broker: its settings and where they come from, the payloads and topic
// names, Home Assistant's discovery, and the publisher against a scripted client library (what it hands
// over on connect, on change and when the broker is gone; the orders it takes and refuses).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/gateway/fakes.h"
#include "tools/gateway/command_line.h"
#include "tools/gateway/core/cache.h"
#include "tools/gateway/mqtt/publisher.h"

namespace zorfr::gateway::test {
namespace {

using Json = nlohmann::json;

// --- settings ---------------------------------------------------------------------------------------------

ParsedGatewayLine ParseWith(std::vector<std::string_view> args, const std::string& config_text,
                            GatewayEnvironment env = {}) {
    // Each call overwrites the same file, so no settings carry over from an earlier case. The path
    // is passed on as a view and has to outlive the parse.
    const std::string path = ::testing::TempDir() + "mqtt_test.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(config_text.data(), 1, config_text.size(), f);
    std::fclose(f);
    // Put after the test's own arguments. The command line still wins over the file, so the place
    // of --config among the arguments does not decide which value holds.
    args.push_back("--config");
    args.push_back(path);
    return ParseGatewayLine(args, env);
}

TEST(MqttSettings, EachFromTheCommandLineTheFileOrTheEnvironment) {
    // The user and the interval are also set elsewhere, to show which source wins. The host, port,
    // client id, QoS and password come from here alone.
    const std::string ini =
        "[mqtt]\nbroker = broker.plant:1884\nclient-id = hall2\nqos = 0\npassword = s3cret\nuser = "
        "file-user\n"
        "every = 30\n[gateway]\npanels = 5\n";
    GatewayEnvironment env;
    env.mqtt_user = "env-user";
    const ParsedGatewayLine p = ParseWith({"-p", "COM5", "--mqtt-every", "5"}, ini, env);
    ASSERT_FALSE(p.error) << *p.error;
    const MqttSettings& m = p.options.gateway.mqtt;
    EXPECT_EQ(m.host, "broker.plant");
    EXPECT_EQ(m.port, 1884);
    EXPECT_EQ(m.client_id, "hall2");
    EXPECT_EQ(m.qos, 0);
    EXPECT_EQ(m.user, "env-user");  // the environment over the file
    EXPECT_EQ(m.password, "s3cret");
    // Given in seconds and kept in milliseconds: 5 from the command line becomes 5000, where the
    // file's 30 would have been 30000.
    EXPECT_EQ(m.every_ms, 5000);  // the command line over the file
    EXPECT_EQ(m.prefix, "zorfr");

    const std::string shown = DescribeSettings(p.options, {});
    // The password's row has to be there while its value is not, so that a user can see it is set
    // without the listing giving it away.
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n[mqtt]\n"), std::string::npos);
    EXPECT_NE(shown.find("\npassword "), std::string::npos);
    EXPECT_NE(shown.find("(set, not shown)"), std::string::npos);
    EXPECT_NE(shown.find("ZORFR_MQTT_USER"), std::string::npos);
    EXPECT_NE(shown.find("command line (--mqtt-every)"), std::string::npos);
}

TEST(MqttSettings, PasswordFromTheEnvironmentNeverShown) {
    GatewayEnvironment env;
    env.mqtt_password = "hunter2";
    const ParsedGatewayLine p =
        ParseWith({"-p", "COM5", "--mqtt", "10.0.0.5"}, "[gateway]\npanels = 5\n", env);
    // Stops here on a parse error, since the options checked below mean nothing then.
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(p.options.gateway.mqtt.password, "hunter2");
    // A broker named without a port gets 1883, the usual one for MQTT without TLS.
    EXPECT_EQ(p.options.gateway.mqtt.port, 1883);
    EXPECT_EQ(DescribeSettings(p.options, {}).find("hunter2"), std::string::npos);
}

TEST(MqttSettings, Refusals) {
    struct Case {
        std::vector<std::string_view> args;
        std::string ini;
        std::string error_part;
    };
    // Each case names a part of the message it expects, so a line refused for some other reason
    // does not pass. In a prefix, # is an MQTT wildcard, and a trailing slash would leave an empty
    // level in the topics.
    const std::vector<Case> cases = {
        {{"--mqtt", "broker:0"}, "", "--mqtt"},
        {{"--mqtt", "a b"}, "", "is no broker"},
        {{"--mqtt-qos", "2"}, "", "--mqtt-qos"},
        {{"--mqtt-topic-prefix", "plant/#"}, "", "no topic prefix"},
        {{"--mqtt-topic-prefix", "plant/"}, "", "no topic prefix"},
        {{"--mqtt-every", "0"}, "", "--mqtt-every"},
        // On the command line every user of the PC would read it in the process list.
        {{"--mqtt-password", "x"}, "", "--mqtt-password"},
        {{}, "[mqtt]\nhost = x\n", "unknown [mqtt] setting 'host'"},
        {{}, "[mqtt]\nqos = 1\nqos = 0\n", "qos is set again"},
        {{}, "[mqtt]\ntemperature-unit = K\n", "(F or C)"},
        // The availability topic would be Home Assistant's own status topic.
        {{"--mqtt-topic-prefix", "homeassistant"}, "", "a prefix of their own"},
    };
    for (const Case& c : cases) {
        // The shared arguments make a complete line by themselves, which leaves the case's own
        // argument or file as the cause of the error.
        std::vector<std::string_view> args = {"-p", "COM5", "--panels", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ParsedGatewayLine p = ParseWith(args, c.ini);
        ASSERT_TRUE(p.error) << c.error_part;
        EXPECT_NE(p.error->find(c.error_part), std::string::npos) << *p.error;
    }
}

TEST(MqttSettings, MapOfTheTopics) {
    // Here --mqtt takes no broker: after "map" it asks for the topics to be printed, and the
    // prefix option still applies to them.
    const ParsedGatewayLine p = ParseGatewayLine({"map", "--mqtt", "--mqtt-topic-prefix", "plant/hall2"}, {});
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_TRUE(p.options.map_mqtt);
    const std::string map =
        PrintMqttMap({p.options.gateway.mqtt.prefix, p.options.gateway.mqtt.discovery_prefix});
    EXPECT_NE(map.find("plant/hall2/status"), std::string::npos);
    EXPECT_NE(map.find("plant/hall2/NN/T2 "), std::string::npos);
    std::size_t widest = 0;
    // Walks from newline to newline for the longest line, counted in bytes without the newline
    // itself. The limit keeps the map readable in a console 80 columns wide.
    for (std::size_t at = 0, next; at < map.size(); at = next + 1) {
        next = map.find('\n', at);
        widest = std::max(widest, next - at);
    }
    EXPECT_LE(widest, 80u) << map;
    // The topic map has no CSV form, so the two options together are an error rather than one of
    // them being dropped.
    EXPECT_TRUE(ParseGatewayLine({"map", "--mqtt", "--csv"}, {}).error);
}

// --- payloads and topics ----------------------------------------------------------------------------------

TEST(MqttMessages, AGateKeepsItsLastGoodValueWhenALaterReadingFails) {
    const std::size_t t1 = *FindGate("T1");
    GateState state;
    state.status = Status::FAILED;
    state.reason = "no answer (4 tries)";
    // The good value and its time are kept apart from the latest status, so a failed reading can
    // be reported next to the last value that held.
    state.good = std::array<int16_t, SETPOINT_COUNT>{-15};
    state.good_ms = 7000;
    state.read_ms = 9500;
    // The state's times are on the gateway's own clock, now at 10000, and the last argument is the
    // wall time of that same moment. The good value is 10000 - 7000 = 3000 ms old, which puts its
    // time 3 s before the wall time. The check at 9500 lies half a second before it.
    const GateView view = ViewGate(5, t1, state, 10000, 1798961696000);
    const Json json = Json::parse(GateJson(view, true).dump());
    EXPECT_EQ(json["gate"], "05T1");
    EXPECT_EQ(json["value"], -15);
    EXPECT_EQ(json["unit"], "°F");
    EXPECT_EQ(json["verdict"], "failed");
    EXPECT_EQ(json["reason"], "no answer (4 tries)");
    EXPECT_EQ(json["age"], 3.0);
    EXPECT_EQ(json["time"], "2027-01-03T07:34:53.000Z");
    EXPECT_EQ(json["checked"], "2027-01-03T07:34:55.500Z");
    EXPECT_EQ(ValueText(view), "-15");

    // A gate never read has a null value and no bare text, so a subscriber cannot take a default 0
    // for a measurement.
    const GateView never = ViewGate(5, t1, GateState{}, 10000, 1798961696000);
    const Json none = Json::parse(GateJson(never, false).dump());
    EXPECT_TRUE(none["value"].is_null());
    EXPECT_EQ(none["verdict"], "not read yet");
    // The flag of GateJson picks the temperature unit: true gave °F above, and false gives °C
    // here.
    EXPECT_EQ(none["unit"], "°C");
    EXPECT_FALSE(ValueText(never));
}

TEST(MqttMessages, MeaningsOfCodesAndAnnunciators) {
    GateState state;
    state.status = Status::GOOD;
    struct Case {
        const char* gate;
        int16_t value;
        const char* meaning;
    };
    // An annunciator point is active when its bit is 0. In 0b111010 bits 0 and 2 are clear, which
    // gives points 1 and 3, and 63 has all six bits set, so none is active. A code without a known
    // meaning is told by its number, not hidden.
    const Case cases[] = {{"I3", 1, "running"},
                          {"I3", 7, "unknown code 7"},
                          {"A1", 0b111010, "points 1, 3 active"},
                          {"A1", 63, "no point active"},
                          // Page 4 reports only two positions: the other bits say nothing.
                          {"A4", 0b000010, "point 1 active"}};
    for (const Case& c : cases) {
        state.good = std::array<int16_t, SETPOINT_COUNT>{c.value};
        EXPECT_EQ(GateJson(ViewGate(2, *FindGate(c.gate), state, 0, 0), true)["meaning"], c.meaning)
            << c.gate << c.value;
    }
    // A gate of several set points goes out as one line joined by commas, in the order they are
    // stored and with their signs.
    state.good = std::array<int16_t, SETPOINT_COUNT>{120, 1, 2, 3, 4, 5, 6, 7, -5};
    EXPECT_EQ(ValueText(ViewGate(2, *FindGate("S1"), state, 0, 0)), "120,1,2,3,4,5,6,7,-5");
}

TEST(MqttMessages, CommandTopics) {
    const Topics topics("plant/hall2", "homeassistant");
    EXPECT_EQ(topics.Command(5), "plant/hall2/05/compressor/set");
    EXPECT_EQ(topics.Gate(5, *FindGate("P2")), "plant/hall2/05/P2");
    // The panel must be written in two digits, from 01 on, under this gateway's own prefix and
    // with the full ending. Whatever else arrives gives no panel, so it cannot start or stop a
    // compressor by a near match.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"plant/hall2/05/compressor/set", 5},
        {"plant/hall2/99/compressor/set", 99},
        {"plant/hall2/00/compressor/set", std::nullopt},
        {"plant/hall2/5/compressor/set", std::nullopt},
        {"plant/hall3/05/compressor/set", std::nullopt},
        {"plant/hall2/x5/compressor/set", std::nullopt},
        {"plant/hall2/05/compressor", std::nullopt}};
    for (const auto& [topic, panel] : cases) {
        EXPECT_EQ(topics.CommandPanel(topic), panel) << topic;
    }
}

TEST(MqttDiscovery, EveryGateWithStableIdsUnitsAndOneAvailability) {
    const Topics topics("zorfr", "homeassistant");
    const Identity id = MakeIdentity("hall 2/gw", "1.0.0", true);
    // The blank and the slash become underscores, because the id is used as one level of the
    // discovery topics, where a slash would start another.
    EXPECT_EQ(id.node, "hall_2_gw");
    std::vector<std::size_t> gates;
    for (std::size_t g = 0; g < PanelGates().size(); ++g) {
        gates.push_back(g);
    }
    PanelState panel;
    panel.panel = 5;
    panel.configured = true;
    std::vector<Message> configs = PanelDiscovery(topics, id, panel, gates);
    std::set<std::string> unique_ids;
    std::map<std::string, int> components;
    for (const Message& m : configs) {
        const Json c = Json::parse(m.payload);
        EXPECT_TRUE(m.retain);
        // The insert reports false for an id seen before, so two entities sharing an id fail here.
        EXPECT_TRUE(unique_ids.insert(c["unique_id"]).second) << c["unique_id"];
        EXPECT_EQ(c["availability_topic"], topics.Availability());
        EXPECT_EQ(c["device"]["via_device"], id.node);
        EXPECT_EQ(m.topic.substr(0, 14), "homeassistant/");
        // The component is the level after "homeassistant/", which is 14 characters long: in
        // "homeassistant/sensor/..." the next slash is at 20, and the 6 characters between are
        // "sensor".
        ++components[m.topic.substr(14, m.topic.find('/', 14) - 14)];
    }
    // 18 sensors of single values less 4 annunciator pages, 9 set points; 6+6+6+2 annunciator positions.
    EXPECT_EQ(components["sensor"], 14 + 9);
    EXPECT_EQ(components["binary_sensor"], 20);
    EXPECT_EQ(components.count("switch"), 0u);  // no writes allowed: nothing to start or stop with

    // Captures configs by reference, so after the reassignment further down it searches the new
    // set. An object without a config gives null JSON, which makes the comparisons fail.
    const auto config_of = [&](const std::string& object) {
        for (const Message& m : configs) {
            if (m.topic.find("/" + object + "/config") != std::string::npos) {
                return Json::parse(m.payload);
            }
        }
        return Json();
    };
    EXPECT_EQ(config_of("05_t2")["unit_of_measurement"], "°F");
    EXPECT_EQ(config_of("05_t2")["device_class"], "temperature");
    EXPECT_EQ(config_of("05_p1")["unit_of_measurement"], "psi");
    EXPECT_EQ(config_of("05_i6")["device_class"], "current");
    EXPECT_EQ(config_of("05_i3")["device_class"], "enum");
    EXPECT_EQ(config_of("05_t2")["state_topic"], "zorfr/05/T2/value");
    EXPECT_EQ(config_of("05_t2")["json_attributes_topic"], "zorfr/05/T2");
    // The same panel gives the same ids, so that Home Assistant keeps its entities across restarts.
    EXPECT_EQ(PanelDiscovery(topics, id, panel, gates)[3].payload, configs[3].payload);

    // Allowing writes is what adds the switch; the panel and its gates are otherwise the same as
    // above.
    panel.writes_allowed = true;
    configs = PanelDiscovery(topics, id, panel, gates);
    const Json sw = config_of("05_compressor");
    EXPECT_EQ(sw["command_topic"], topics.Command(5));
    // Home Assistant must not retain its orders, since the publisher refuses a retained one.
    EXPECT_EQ(sw["retain"], false);
}

// --- the publisher ----------------------------------------------------------------------------------------

class ScriptedLink : public MqttLink {
  public:
    std::optional<int> Publish(const Message& message, int qos) override {
        // A refusal records nothing and uses up no id, as when the client library does not accept
        // a message.
        if (refuse) {
            return std::nullopt;
        }
        published.push_back(message);
        qos_seen = qos;
        // Ids count up from 1 in the order of publishing, so a test can acknowledge the first two
        // messages as 1 and 2.
        return next_id++;
    }
    bool Subscribe(const std::string& filter, int) override {
        subscribed.push_back(filter);
        return true;
    }
    std::vector<std::string> Topics() const {
        std::vector<std::string> topics;
        for (const Message& m : published) {
            topics.push_back(m.topic);
        }
        return topics;
    }
    std::size_t Count(const std::string& topic) const {
        const std::vector<std::string> all = Topics();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), topic));
    }
    // Searches from the newest back, as a topic may be published many times. An empty text means
    // it never was.
    std::string Last(const std::string& topic) const {
        for (auto it = published.rbegin(); it != published.rend(); ++it) {
            if (it->topic == topic) {
                return it->payload;
            }
        }
        return "";
    }

    std::vector<Message> published;
    std::vector<std::string> subscribed;
    bool refuse = false;
    int next_id = 1;
    int qos_seen = -1;
};

// The cache and the publisher are both given this list, so they agree on the gates served.
const std::vector<std::size_t> GATES = {*FindGate("I3"), *FindGate("T1")};

class Publishing : public ::testing::Test {
  protected:
    // Panels 2 and 5 are served, and writes are allowed for 2 alone. The 60000 is the longest a
    // topic goes without being repeated and the 800 how long an order may wait, both in
    // milliseconds. The wall clock stands still, so times in the payloads move with the fake clock
    // alone.
    Publishing()
        : cache(clock.Function(), {2, 5}, GATES, {2}),
          publisher(link, cache, writes, log, topics, MakeIdentity("gw", "1.0.0", true),
                    {{2, 5}, GATES, 1, 60000, true, true, "COM5", "127.0.0.1:1883", 800},
                    [] { return int64_t{1798961696000}; }) {
        // Without an open line the gateway would report itself offline, so the tests start from a
        // working one.
        cache.SetLineOpen(true);
    }

    void Good(int panel, const char* gate, int16_t value) {
        cache.Store(panel, *FindGate(gate), {Status::GOOD, {value}, "", false, false});
    }
    // The event goes in first and Step does the publishing, the order the tests keep before they
    // look at the link.
    void Connect() {
        publisher.Connected();
        publisher.Step();
    }
    // Counts from a mark taken earlier, the size of the published list at that moment, so messages
    // of the first connection do not hide what a later step did.
    std::size_t Since(std::size_t mark, const std::string& topic) const {
        return static_cast<std::size_t>(std::count_if(link.published.begin() + static_cast<long>(mark),
                                                      link.published.end(),
                                                      [&](const Message& m) { return m.topic == topic; }));
    }

    // Members are built in the order they are declared. The cache takes its time from the clock,
    // and the publisher is given the link, cache, queue, log and topics, so it has to stay last.
    FakeClock clock;
    Cache cache;
    WriteQueue writes;
    KeptLog log;
    ScriptedLink link;
    const Topics topics{"zorfr", "homeassistant"};
    Publisher publisher;
};

TEST_F(Publishing, NothingBeforeTheConnectionThenEverything) {
    Good(2, "T1", -15);
    // The cache already holds a value here, so the empty list shows that the missing connection
    // holds it back.
    publisher.Step();
    EXPECT_TRUE(link.published.empty());
    Connect();
    EXPECT_EQ(link.Last("zorfr/status"), "online");
    EXPECT_EQ(link.Last("zorfr/02/T1/value"), "-15");
    EXPECT_EQ(Json::parse(link.Last("zorfr/02/T1"))["verdict"], "good");
    // A panel without a reading still gets its state, so a subscriber can tell "not read" from a
    // gateway that says nothing.
    EXPECT_EQ(Json::parse(link.Last("zorfr/05/state"))["state"], "not read");
    EXPECT_EQ(link.Count("homeassistant/binary_sensor/gw/online/config"), 1u);
    EXPECT_EQ(link.qos_seen, 1);
    // One wildcard level covers the orders for every panel; which panel is meant is worked out
    // from the topic when a message arrives.
    EXPECT_EQ(link.subscribed, std::vector<std::string>({"zorfr/+/compressor/set", "homeassistant/status"}));
    for (const Message& m : link.published) {
        EXPECT_TRUE(m.retain) << m.topic;
    }
    // No value yet, no bare value: a subscriber of it sees nothing rather than a made-up number.
    EXPECT_EQ(link.Count("zorfr/05/T1/value"), 0u);
}

TEST_F(Publishing, OnChangeAndAtLeastEverySoOften) {
    Good(2, "T1", -15);
    Connect();
    std::size_t mark = link.published.size();
    clock.now += 1000;
    Good(2, "T1", -15);  // the same value read again: its age and time alone changed
    publisher.Step();
    // Age and time differ in the payload by now. Comparing whole payloads would publish every gate
    // on every poll.
    EXPECT_EQ(link.published.size(), mark);

    Good(2, "T1", -14);
    publisher.Step();
    // One change moves two topics, the JSON and the bare value, and leaves the other gate alone.
    EXPECT_EQ(Since(mark, "zorfr/02/T1"), 1u);
    EXPECT_EQ(Since(mark, "zorfr/02/T1/value"), 1u);
    EXPECT_EQ(Since(mark, "zorfr/02/I3"), 0u);

    mark = link.published.size();
    // Nothing was stored in between: after 60000 ms the unchanged topics are due again, the line's
    // among them.
    clock.now += 60000;
    publisher.Step();
    EXPECT_EQ(Since(mark, "zorfr/02/I3"), 1u);
    EXPECT_EQ(Since(mark, "zorfr/line"), 1u);
}

TEST_F(Publishing, ADoubtfulReadingChangesTheVerdictNotTheValue) {
    Good(2, "T1", -15);
    Connect();
    const std::size_t mark = link.published.size();
    // The doubtful 99 comes with its reason, but the good -15 stays as the value. The bare value
    // has no room for a verdict, so its topic stays silent.
    cache.Store(2, *FindGate("T1"), {Status::SUSPECT, {99}, "may be 02T2's late reply", false, false});
    publisher.Step();
    const Json json = Json::parse(link.Last("zorfr/02/T1"));
    EXPECT_EQ(json["verdict"], "suspect");
    EXPECT_EQ(json["value"], -15);
    EXPECT_EQ(json["reason"], "may be 02T2's late reply");
    EXPECT_EQ(Since(mark, "zorfr/02/T1/value"), 0u);
    EXPECT_EQ(Json::parse(link.Last("zorfr/02/state"))["state"], "doubtful");
}

TEST_F(Publishing, LineDownMakesThePanelsUnavailable) {
    Connect();
    cache.SetLineOpen(false);
    publisher.Step();
    // The broker is still connected. The status topic covers the serial line too, since entities
    // bound to it would otherwise show old values as live.
    EXPECT_EQ(link.Last("zorfr/status"), "offline");
    EXPECT_EQ(Json::parse(link.Last("zorfr/line"))["state"], "down");
}

TEST_F(Publishing, ABrokerGoneAndBack) {
    Good(2, "T1", -15);
    Connect();
    // Whatever was handed over and not acknowledged before the loss counts as lost, which is this
    // number less the two delivered.
    const std::size_t handed = link.published.size();
    publisher.Delivered(1);
    publisher.Delivered(2);
    publisher.Disconnected("the connection was lost");
    publisher.Delivered(3);  // after the loss: not counted, it is not known to have arrived
    publisher.Step();
    MqttStatus status = publisher.Status();
    EXPECT_FALSE(status.connected);
    EXPECT_EQ(status.delivered, 2u);
    EXPECT_EQ(status.lost, handed - 2);
    EXPECT_TRUE(log.Has("mqtt", "is gone: the connection was lost"));
    // The clock has not moved since the loss, so the outage is 0 s long.
    EXPECT_EQ(MqttStatusText(status, cache.NowMs()), "mqtt down 0 s");

    // The cache goes on taking readings during the outage, and the reconnection sends the value it
    // holds then, not the steps in between.
    Good(2, "T1", -12);
    publisher.Step();
    EXPECT_EQ(link.published.size(), handed);  // nothing handed over while down

    const std::size_t mark = link.published.size();
    Connect();
    EXPECT_TRUE(log.Has("mqtt", "connected again"));
    // Everything again, the state as it is now: what the broker keeps is right after the outage.
    EXPECT_EQ(Since(mark, "zorfr/status"), 1u);
    EXPECT_EQ(Since(mark, "zorfr/05/I3"), 1u);
    EXPECT_EQ(link.Last("zorfr/02/T1/value"), "-12");
    EXPECT_EQ(Since(mark, "homeassistant/binary_sensor/gw/online/config"), 1u);
}

TEST_F(Publishing, ABrokerThatRefusesIsSaidOnceAnOutage) {
    // The client library may report the same failure at each try. Three of them give one line, and
    // a different reason gives a second, so the log shows what changed without filling up.
    for (int k = 0; k < 3; ++k) {
        publisher.Disconnected("the broker refused the connection (not authorised)");
        publisher.Step();
    }
    publisher.Disconnected("the connection was refused");
    publisher.Step();
    std::vector<std::string> said;
    for (const Event& e : log.events) {
        said.push_back(e.text);
    }
    EXPECT_EQ(
        said,
        std::vector<std::string>(
            {"mqtt: no connection to 127.0.0.1:1883: the broker refused the connection (not authorised) "
             "(trying again, every 30 s at most)",
             "mqtt: no connection to 127.0.0.1:1883: the connection was refused (trying again, every 30 "
             "s at most)"}));
    EXPECT_EQ(publisher.Status().why, "the connection was refused");
}

TEST_F(Publishing, AMessageTheLibraryRefusedIsTriedAgain) {
    Good(2, "T1", -15);
    // Refuses from the start, so even the first messages of the connection are turned away.
    link.refuse = true;
    Connect();
    EXPECT_TRUE(link.published.empty());
    link.refuse = false;
    // A step is enough, without a new connection: a refused message must not be remembered as
    // sent, or it would wait for the next change.
    publisher.Step();
    EXPECT_EQ(link.Last("zorfr/02/T1/value"), "-15");
    // Accepted by the library is not yet delivered; the count waits for the broker's
    // acknowledgement.
    EXPECT_EQ(publisher.Status().delivered, 0u);
}

TEST_F(Publishing, HomeAssistantStartedGetsDiscoveryAndStateAgain) {
    Connect();
    const std::size_t mark = link.published.size();
    // Home Assistant going away needs no answer. Its "online" does, as it may have started without
    // the entities.
    publisher.Received("homeassistant/status", "offline", false);
    publisher.Step();
    EXPECT_EQ(link.published.size(), mark);
    publisher.Received("homeassistant/status", "online", false);
    publisher.Step();
    EXPECT_EQ(Since(mark, "homeassistant/binary_sensor/gw/online/config"), 1u);
    EXPECT_EQ(Since(mark, "zorfr/02/I3"), 1u);
}

TEST_F(Publishing, OrdersWithTheCoilsSafety) {
    Connect();
    struct Case {
        std::string topic;
        std::string payload;
        bool retained;
        std::string refusal;  // empty: taken
    };
    // Panel 5 is served but may not be written, and panel 7 is not served at all. The last case
    // also shows that the payload may be in capitals.
    const std::vector<Case> cases = {
        {"zorfr/05/compressor/set", "start", false, "writes are not allowed for panel 05"},
        {"zorfr/07/compressor/set", "start", false, "panel 07 is not served"},
        {"zorfr/02/compressor/set", "start", true, "a retained order is never obeyed"},
        {"zorfr/02/compressor/set", "go", false, "not start or stop"},
        {"zorfr/02/compressor/set", "STOP", false, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a refusal logged earlier cannot satisfy a later check.
        log.events.clear();
        publisher.Received(c.topic, c.payload, c.retained);
        publisher.Step();
        // Taking the order as the poller would shows whether one was really queued, which the log
        // alone would not prove.
        std::optional<WriteOrder> order = writes.Take(clock.now);
        if (c.refusal.empty()) {
            ASSERT_TRUE(order) << c.payload;
            EXPECT_EQ(order->panel, 2);
            EXPECT_FALSE(order->start);
            EXPECT_EQ(order->client, "mqtt 127.0.0.1:1883 (zorfr/02/compressor/set)");
            EXPECT_TRUE(log.Has("write", "stop asked by mqtt 127.0.0.1:1883"));
            writes.Finish(*order, {WriteResult::ACKNOWLEDGED, "", false});
            EXPECT_FALSE(writes.Take(clock.now));  // one message, one order
        } else {
            EXPECT_FALSE(order) << c.refusal;
            EXPECT_TRUE(log.Has("mqtt", c.refusal)) << c.refusal;
        }
    }
}

TEST_F(Publishing, AnOrderNotTakenByItsDeadlineIsNeverSent) {
    Connect();
    publisher.Received("zorfr/02/compressor/set", "start", false);
    publisher.Step();
    // Exactly the 800 ms given to the publisher, so an order is already too old at its deadline
    // and not just after it. A start carried out late could surprise whoever is at the machine by
    // then.
    clock.now += 800;
    publisher.Step();
    EXPECT_TRUE(log.Has("write", "was not sent"));
    // The order has left the queue as well, so a poller that comes late finds nothing to send.
    EXPECT_FALSE(writes.Take(clock.now));
}

}  // namespace
}  // namespace zorfr::gateway::test
