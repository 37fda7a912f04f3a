/*
 * Builds the topics and texts the gateway uses on MQTT; it returns values and sends nothing.
 * Topics makes each topic from the prefix and takes the panel back out of a command topic.
 * GateJson, ValueText, PanelJson and LineJson turn readings and counters into payloads.
 * PanelDiscovery and GatewayDiscovery describe the same topics to Home Assistant, with templates
 * that take the bare values apart, so a change to ValueText has to be matched in GateEntities.
 */
#include "tools/gateway/mqtt/messages.h"

#include <cstdio>

#include "tools/gateway/core/panel_gates.h"

namespace zorfr::gateway {
namespace {

using Json = nlohmann::ordered_json;

// A value that is a code: one value, no annunciator page, no unit.
bool IsCoded(std::size_t gate) {
    const PanelGate& g = PanelGates()[gate];
    return g.values == 1 && g.annunciator_positions == 0 && ValueUnit(gate).empty();
}

// Every word of a coded value, by code.
std::vector<std::string> CodeWords(std::size_t gate) {
    // Counts up from 0 until ValueMeaning calls a code unknown, so the codes have to run without a
    // gap and come to an end. The index of a word is then its code, which GateEntities relies on
    // when it pairs the two.
    std::vector<std::string> words;
    for (int code = 0;; ++code) {
        std::string word = ValueMeaning(gate, {code});
        if (word.starts_with("unknown code")) {
            return words;
        }
        words.push_back(std::move(word));
    }
}

// The unit as a subscriber writes it, or as Home Assistant names it; none for codes and annunciators,
// whose meaning goes beside them.
std::optional<std::string> UnitOf(std::size_t gate, bool fahrenheit, bool home_assistant) {
    const PanelGate& g = PanelGates()[gate];
    const std::string unit = ValueUnit(gate);
    if (unit.empty()) {
        return std::nullopt;
    }
    if (g.name[0] == 'T') {
        return fahrenheit ? "°F" : "°C";
    }
    if (g.name[0] == 'P' && home_assistant) {
        return "psi";  // P1 reads absolute (PSIA), the others gauge: said in the name
    }
    return unit;
}

// The integer division drops the rest: 1290 ms gives 12, then 1.2 s, and anything from 0 to 99 ms
// gives 0.
double Seconds(int64_t ms) {
    return static_cast<double>(ms / 100) / 10.0;  // to a tenth: finer is noise for a value read each second
}

Json Device(const Identity& id, int panel) {
    // The same identifier in each entity of a panel makes Home Assistant show them as one device.
    // via_device repeats the identifier that GatewayDiscovery gives the gateway's own device,
    // which ties the panels to it.
    return {{"identifiers", Json::array({id.node + "_panel" + PanelDigits(panel)})},
            {"name", "Panel " + PanelDigits(panel)},
            {"model", "compressor control panel"},
            {"via_device", id.node}};
}

Json Availability(const Topics& topics) {
    return {{"availability_topic", topics.Availability()},
            {"payload_available", ONLINE},
            {"payload_not_available", OFFLINE}};
}

struct Entity {
    std::string component;  // sensor, binary_sensor, switch
    std::string object;     // unique within the gateway: "05_i1"
    Json config;
};

// An entity id's part as Home Assistant takes it: lower case, digits and '_'.
std::string Slug(const std::string& text) {
    // Works byte by byte: "gw-1_05_P1" gives "gw_1_05_p1", and a letter outside ASCII gives one
    // '_' for each of its UTF-8 bytes.
    std::string slug;
    for (const char c : text) {
        slug += c >= 'A' && c <= 'Z'                               ? static_cast<char>(c - 'A' + 'a')
                : (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c
                                                                   : '_';
    }
    return slug;
}

Message Config(const Topics& topics, const Identity& id, int panel, Entity entity) {
    Json config = {{"name", std::move(entity.config["name"])},
                   {"unique_id", id.node + "_" + entity.object},
                   {"object_id", Slug(id.node + "_" + entity.object)}};
    for (auto& [key, value] : entity.config.items()) {
        // The name was moved out of the entity above, so copying this key would overwrite the real
        // name with what the move left behind.
        if (key != "name") {
            config[key] = value;
        }
    }
    config.update(Availability(topics));
    config["device"] = Device(id, panel);
    return {
        topics.discovery_prefix() + "/" + entity.component + "/" + id.node + "/" + entity.object + "/config",
        config.dump()};
}

void GateEntities(const Topics& topics, const Identity& id, int panel, std::size_t g,
                  std::vector<Message>& out) {
    const PanelGate& gate = PanelGates()[g];
    const std::string object = PanelDigits(panel) + "_" + std::string(gate.name);
    // Shared by the gate's entities: the state comes from the bare value, which the templates
    // below split, divide or look up, and the attributes come from the gate's JSON.
    Json base = {{"state_topic", topics.Value(panel, g)}, {"json_attributes_topic", topics.Gate(panel, g)}};
    if (gate.annunciator_positions > 0) {
        for (int k = 0; k < gate.annunciator_positions; ++k) {
            Json config = base;
            config["name"] = std::string(gate.what) + " position " + std::to_string(k + 1);
            config["device_class"] = "problem";
            // A set bit means no problem. For k = 2 the divisor is 4: a value of 5 gives 5 // 4 %
            // 2 = 1 and so OFF, a value of 3 gives 0 and so ON. Text that is no number counts as
            // 0, which is ON as well.
            config["value_template"] =
                "{{ 'OFF' if (value | int(0)) // " + std::to_string(1 << k) + " % 2 else 'ON' }}";
            out.push_back(Config(topics, id, panel,
                                 {"binary_sensor", Slug(object) + "_" + std::to_string(k + 1), config}));
        }
        return;
    }
    if (gate.values > 1) {
        for (std::size_t k = 0; k < gate.values; ++k) {
            Json config = base;
            config["name"] = "set point " + std::to_string(k + 1);
            // Picks one number from the comma list ValueText writes: index 1 of "40,55,60" is 55.
            // The template counts from 0, the name and the object from 1.
            config["value_template"] = "{{ value.split(',')[" + std::to_string(k) + "] | int }}";
            config["entity_category"] = "diagnostic";
            out.push_back(
                Config(topics, id, panel, {"sensor", Slug(object) + "_" + std::to_string(k + 1), config}));
        }
        return;
    }
    Json config = base;
    config["name"] = std::string(gate.what) + (gate.name == "P1" ? " (absolute)" : "");
    if (IsCoded(g)) {
        const std::vector<std::string> words = CodeWords(g);
        std::string map;
        for (std::size_t k = 0; k < words.size(); ++k) {
            // The words go between single quotes in the template, so none of them may hold one.
            // The keys are quoted too, as the value arrives as text.
            map += (map.empty() ? "" : ", ") + ("'" + std::to_string(k) + "': '" + words[k] + "'");
        }
        config["device_class"] = "enum";
        config["options"] = words;
        config["value_template"] = "{{ {" + map + "}.get(value, 'code ' ~ value) }}";
    } else {
        // Dereferenced without a test: a gate with one value that gets this far was not coded, and
        // IsCoded has thereby shown that its unit is not empty.
        config["unit_of_measurement"] = *UnitOf(g, id.fahrenheit, true);
        config["state_class"] = "measurement";
        const char first = gate.name[0];
        if (first == 'T') {
            config["device_class"] = "temperature";
        } else if (first == 'P') {
            config["device_class"] = "pressure";
        } else if (gate.unit == "A") {
            config["device_class"] = "current";
        }
    }
    out.push_back(Config(topics, id, panel, {"sensor", Slug(object), config}));
}

}  // namespace

std::string Topics::Panel(int panel) const {
    return prefix_ + "/" + PanelDigits(panel) + "/state";
}

std::string Topics::Gate(int panel, std::size_t gate) const {
    // The address has to begin with the two panel digits; the slash at offset 2 then makes the
    // panel and the gate separate topic levels.
    return prefix_ + "/" + GateAddress(panel, gate).insert(2, "/");
}

std::string Topics::Value(int panel, std::size_t gate) const {
    return Gate(panel, gate) + "/value";
}

std::string Topics::Command(int panel) const {
    return prefix_ + "/" + PanelDigits(panel) + "/compressor/set";
}

std::optional<int> Topics::CommandPanel(std::string_view topic) const {
    constexpr std::string_view TAIL = "/compressor/set";
    if (!topic.starts_with(prefix_ + "/") || !topic.ends_with(TAIL)) {
        return std::nullopt;
    }
    // For "zorfr/05/compressor/set" and the prefix "zorfr" the length is 23 - 5 - 1 - 15 = 2,
    // which leaves "05". In "zorfr/compressor/set" the prefix and the tail share a slash: the
    // length wraps to a huge number, substr stops at the end of the topic, and the 14 characters
    // left fail the test for two digits.
    const std::string_view digits =
        topic.substr(prefix_.size() + 1, topic.size() - prefix_.size() - 1 - TAIL.size());
    if (digits.size() != 2 || digits[0] < '0' || digits[0] > '9' || digits[1] < '0' || digits[1] > '9') {
        return std::nullopt;
    }
    const int panel = (digits[0] - '0') * 10 + (digits[1] - '0');
    return panel >= FIRST_PANEL && panel <= LAST_PANEL ? std::optional<int>(panel) : std::nullopt;
}

Json GateJson(const GateView& gate, bool fahrenheit) {
    const std::size_t g = *FindGate(gate.name);
    Json json = {{"gate", gate.address}, {"what", gate.what}};
    // Null without a value, a plain number for one and an array for several, so a subscriber has
    // to expect all three.
    json["value"] = gate.values.empty()      ? Json(nullptr)
                    : gate.values.size() > 1 ? Json(gate.values)
                                             : Json(gate.values[0]);
    if (!gate.meaning.empty()) {
        json["meaning"] = gate.meaning;
    }
    if (const std::optional<std::string> unit = UnitOf(g, fahrenheit, false)) {
        json["unit"] = *unit;
    }
    json["verdict"] = StatusName(gate.status);
    if (gate.status != Status::GOOD && !gate.reason.empty()) {
        json["reason"] = gate.reason;
    }
    json["age"] = gate.age_ms ? Json(Seconds(*gate.age_ms)) : Json(nullptr);
    json["time"] = gate.good_at_ms ? Json(UtcText(*gate.good_at_ms)) : Json(nullptr);
    // "time" above is that of the last good reading; "checked" adds when the gate was last read,
    // and only for a verdict other than good.
    if (gate.status != Status::GOOD && gate.read_at_ms) {
        json["checked"] = UtcText(*gate.read_at_ms);
    }
    return json;
}

// {40, 55} gives "40,55". No values give nullopt rather than an empty text, so the caller can tell
// that there is nothing to publish.
std::optional<std::string> ValueText(const GateView& gate) {
    if (gate.values.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const int v : gate.values) {
        text += (text.empty() ? "" : ",") + std::to_string(v);
    }
    return text;
}

Json PanelJson(const PanelState& panel, const std::vector<std::size_t>& gates, const Clocks& clocks) {
    // Indexed by Status, so no status may have a number above 4. Only the gates passed in are
    // counted, and those neither good, suspect nor failed stay out of the sum in read.
    int counts[5] = {};
    for (const std::size_t g : gates) {
        ++counts[static_cast<int>(panel.gates[g].status)];
    }
    const int good = counts[static_cast<int>(Status::GOOD)];
    const int read =
        good + counts[static_cast<int>(Status::SUSPECT)] + counts[static_cast<int>(Status::FAILED)];
    // Three good gates and one failed give read = 4 and "doubtful", as a single suspect gate does.
    // read == 0 is tested first, because good == read holds there too.
    const char* state = read == 0                                          ? "not read"
                        : good == read                                     ? "good"
                        : counts[static_cast<int>(Status::FAILED)] == read ? "failed"
                                                                           : "doubtful";
    Json json = {{"panel", PanelDigits(panel.panel)},
                 {"state", state},
                 {"good", good},
                 {"suspect", counts[static_cast<int>(Status::SUSPECT)]},
                 {"failed", counts[static_cast<int>(Status::FAILED)]},
                 {"writes_allowed", panel.writes_allowed}};
    const std::optional<int64_t> last = panel.LastGoodMs();
    // LastGoodMs has to be on the same clock as now_ms, since the age is their difference; only
    // the printed time goes through WallOf.
    json["last_good"] = last ? Json(UtcText(clocks.WallOf(*last))) : Json(nullptr);
    json["age"] = last ? Json(Seconds(clocks.now_ms - *last)) : Json(nullptr);
    return json;
}

Json LineJson(const GatewayCounters& counters, const std::string& port, const Clocks& clocks) {
    return {{"port", port},
            {"state", counters.line_open ? "open" : "down"},
            {"rounds", counters.rounds},
            {"round_ms", counters.round_ms},
            {"panels", counters.panels},
            {"uptime", Seconds(clocks.now_ms - counters.started_ms)}};
}

Identity MakeIdentity(const std::string& client_id, const std::string& version, bool fahrenheit) {
    // The node becomes a topic level, where '/', '+' and '#' have a meaning of their own. Client
    // ids that differ only in replaced characters, such as "a/b" and "a b", get the same node
    // "a_b"; the name keeps the id as given.
    std::string node;
    for (const char c : client_id) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-';
        node += kept ? c : '_';
    }
    return {node, client_id, version, fahrenheit};
}

std::vector<Message> PanelDiscovery(const Topics& topics, const Identity& id, const PanelState& panel,
                                    const std::vector<std::size_t>& gates) {
    std::vector<Message> out;
    for (const std::size_t g : gates) {
        GateEntities(topics, id, panel.panel, g, out);
    }
    if (panel.writes_allowed) {
        // Offered only where the panel takes writes. The switch shows what the state gate reads, 1
        // as start and any other value as stop, and not being optimistic it follows that reading,
        // not the click. Orders go out unretained, so the broker does not replay an old start to a
        // gateway that connects later.
        Json config = {{"name", "compressor"},
                       {"command_topic", topics.Command(panel.panel)},
                       {"payload_on", "start"},
                       {"payload_off", "stop"},
                       {"state_topic", topics.Value(panel.panel, StateGate())},
                       {"value_template", "{{ 'start' if value == '1' else 'stop' }}"},
                       {"state_on", "start"},
                       {"state_off", "stop"},
                       {"optimistic", false},
                       {"retain", false},
                       {"qos", 0}};
        out.push_back(
            Config(topics, id, panel.panel, {"switch", PanelDigits(panel.panel) + "_compressor", config}));
    }
    return out;
}

std::vector<Message> GatewayDiscovery(const Topics& topics, const Identity& id) {
    // Its own state from the availability topic itself: the one entity that shows "disconnected" rather than
    // "unavailable" when the gateway or its line is gone.
    const Json config = {{"name", "gateway online"},
                         {"unique_id", id.node + "_online"},
                         {"object_id", Slug(id.node + "_online")},
                         {"state_topic", topics.Availability()},
                         {"payload_on", ONLINE},
                         {"payload_off", OFFLINE},
                         {"device_class", "connectivity"},
                         {"json_attributes_topic", topics.Line()},
                         {"device",
                          {{"identifiers", Json::array({id.node})},
                           {"name", "zorfr-gateway " + id.name},
                           {"model", "zorfr-gateway"},
                           {"sw_version", id.version}}}};
    return {{topics.discovery_prefix() + "/binary_sensor/" + id.node + "/online/config", config.dump()}};
}

std::string PrintMqttMap(const Topics& topics) {
    std::string out;
    auto row = [&out](const std::string& topic, const std::string& what) {
        std::string line = topic;
        // At least two spaces follow the topic: one of 10 characters is padded to 26, one of 30 to
        // 32.
        line.resize(std::max<std::size_t>(line.size() + 2, 26), ' ');
        out += line + what + "\n";
    };
    const std::string gate = topics.Gate(0, 0);
    // Cuts five characters: two panel digits, a slash and the gate's name, so the first gate's
    // name has to be two characters long. What is left is the prefix with its slash.
    const std::string base = gate.substr(0, gate.size() - 5) + "NN/";  // "zorfr/NN/"
    out += "MQTT topics (NN: the panel, two digits). All retained, but the orders.\n";
    row(topics.Availability(), "online; offline: line down or gateway gone (last will)");
    row(topics.Line(), "JSON: port, state (open, down), rounds, uptime");
    row(base + "state", "JSON: state (good, doubtful, failed, not read), counts");
    out +=
        "Each gate G: JSON at NN/G (value, unit, meaning, verdict, reason, age, time);\n"
        "its bare value at NN/G/value, from good readings only.\n";
    for (const PanelGate& g : PanelGates()) {
        std::string what = std::string(g.what) + " (" + std::string(g.unit) + ")";
        row(base + std::string(g.name), what.size() > 52 ? std::string(g.what) : what);
    }
    row(base + "compressor/set", "start or stop (not retained; --allow-writes)");
    row(topics.HomeAssistantStatus(), "read: on online, discovery and state again");
    row(topics.discovery_prefix() + "/+/+/+/config", "Home Assistant discovery (--mqtt-discovery on)");
    return out;
}

}  // namespace zorfr::gateway
