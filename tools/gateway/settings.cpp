#include "tools/gateway/settings.h"

#include <algorithm>
#include <functional>

#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::gateway {
namespace {

using tools::Quoted;
using tools::Store;

using Taker = std::function<Refusal(GatewaySettings&, std::string_view what, const std::string& value)>;

constexpr int32_t LONGEST_PERIOD_MS = 3600000;
constexpr int32_t LONGEST_S = 86400;
// select() on Windows watches at most 64 sockets: the listener and the clients.
constexpr int32_t MOST_CLIENTS = 60;

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

Taker Number(int64_t GatewaySettings::*member, int32_t low, int32_t high, int64_t scale) {
    return [member, low, high, scale](GatewaySettings& s, std::string_view what, const std::string& value) {
        const Result<int32_t> n = tools::ParseNumber(what, value, low, high);
        if (!n) {
            return Refusal(n.error());
        }
        s.*member = int64_t{*n} * scale;
        return Refusal();
    };
}

Refusal TakeGates(GatewaySettings& s, std::string_view what, const std::string& value) {
    const std::vector<std::string> words = Words(value);
    if (words.size() == 1 && (words[0] == "all" || words[0] == "ALL")) {
        s.gates.clear();
        for (std::size_t k = 0; k < PanelGates().size(); ++k) {
            s.gates.push_back(k);
        }
        return std::nullopt;
    }
    std::vector<std::size_t> gates;
    for (const std::string& word : words) {
        const std::optional<std::size_t> gate = FindGate(word);
        if (!gate) {
            std::string known;
            for (const PanelGate& g : PanelGates()) {
                known += (known.empty() ? "" : " ") + std::string(g.name);
            }
            return std::string(what) + ": no gate " + Quoted(word) + " (" + known + ", or all)";
        }
        if (std::find(gates.begin(), gates.end(), *gate) == gates.end()) {
            gates.push_back(*gate);
        }
    }
    if (gates.empty()) {
        return std::string(what) + " needs at least one gate";
    }
    std::sort(gates.begin(), gates.end());
    s.gates = gates;
    return std::nullopt;
}

Result<std::vector<AllowRule>> AllowRules(std::string_view what, const std::string& value) {
    std::vector<AllowRule> rules;
    for (const std::string& word : Words(value)) {
        const std::size_t slash = word.find('/');
        const Result<uint32_t> address = ParseAddress(what, word.substr(0, slash));
        if (!address) {
            return Failure{address.error()};
        }
        int32_t bits = 32;
        if (slash != std::string::npos) {
            const Result<int32_t> n = tools::ParseNumber(what, word.substr(slash + 1), 0, 32);
            if (!n) {
                return Failure{n.error()};
            }
            bits = *n;
        }
        const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
        rules.push_back({*address & mask, mask});
    }
    if (rules.empty()) {
        return Failure{std::string(what) + " needs at least one address"};
    }
    return rules;
}

Refusal TakeAllow(GatewaySettings& s, std::string_view what, const std::string& value) {
    return Store(AllowRules(what, value), s.allow);
}

// "8080" (this PC only), "0.0.0.0:8080"
Refusal TakeHttp(GatewaySettings& s, std::string_view what, const std::string& value) {
    const bool port_only = value.find_first_of(".:") == std::string::npos;
    if (port_only) {
        const Result<int32_t> port = tools::ParseNumber(what, value, 1, 65535);
        if (!port) {
            return port.error();
        }
        s.http_address = 0x7F000001;
        s.http_port = static_cast<uint16_t>(*port);
        return std::nullopt;
    }
    if (value.find(':') == std::string::npos) {
        return std::string(what) + ": " + Quoted(value) + " names no port (like 127.0.0.1:8080, or 8080)";
    }
    const Result<std::pair<uint32_t, uint16_t>> listen = ParseListen(what, value);
    if (!listen) {
        return listen.error();
    }
    s.http_address = listen->first;
    s.http_port = listen->second;
    return std::nullopt;
}

struct Entry {
    GatewayKey key;
    Taker take;
};

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"panels", "LIST", "the panels to serve, each as its own unit: 5,6 or 1-3,7", "none"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(ParsePanelList(what, v), s.panels);
         }},
        {{"gates", "LIST", "the gates polled on every panel, e.g. I1,I3,P1,T2,S1 (default all)", "all"},
         TakeGates},
        {{"period", "MS", "start a round of readings every MS (default 1000; 0: back to back)", "1000"},
         Number(&GatewaySettings::period_ms, 0, LONGEST_PERIOD_MS, 1)},
        {{"listen", "ADDR:PORT", "where to serve (default 127.0.0.1:502; 0.0.0.0 for every interface)",
          "127.0.0.1:502"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             const Result<std::pair<uint32_t, uint16_t>> listen = ParseListen(what, v);
             if (!listen) {
                 return Refusal(listen.error());
             }
             s.listen_address = listen->first;
             s.listen_port = listen->second;
             return Refusal();
         }},
        {{"allow", "LIST", "the client addresses allowed, e.g. 127.0.0.1,10.1.2.0/24 (default: any)",
          "any address"},
         TakeAllow},
        {{"allow-writes", "PANELS", "panels whose compressor clients may start and stop (default none)",
          "none"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             const Result<std::vector<int>> panels = ParsePanelList(what, v);
             if (!panels) {
                 return Refusal(panels.error());
             }
             s.writable = std::set<int>(panels->begin(), panels->end());
             return Refusal();
         }},
        {{"max-clients", "N", "clients connected at once, at most (default 32)", "32"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(tools::ParseNumber(what, v, 1, MOST_CLIENTS), s.max_clients);
         }},
        {{"idle-timeout", "S", "drop a client that sent nothing for S seconds (default 60)", "60"},
         Number(&GatewaySettings::idle_ms, 1, LONGEST_S, 1000)},
        {{"stale", "S", "a panel without a good reading for S seconds answers 0x0B (default 30)", "30"},
         Number(&GatewaySettings::stale_ms, 1, LONGEST_S, 1000)},
        {{"write-timeout", "MS", "answer a start/stop within MS (default 800; clients wait 1 s or more)",
          "800"},
         Number(&GatewaySettings::write_deadline_ms, 100, 10000, 1)},
        {{"word-order", "ORDER", "32-bit values: high-first (default) or low-first", "high-first"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             if (v != "high-first" && v != "low-first") {
                 return Refusal(std::string(what) + ": " + Quoted(v) + " (high-first or low-first)");
             }
             s.order = v == "high-first" ? WordOrder::HIGH_FIRST : WordOrder::LOW_FIRST;
             return Refusal();
         }},
        {{"log", "FILE", "write every event as a JSON line into FILE (appended)", "none"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             s.log_file = v;
             return v.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
         }},
        {{"http", "ADDR:PORT",
          "serve the status page and its API there (a port alone: this PC only; off by default)",
          "off"},
         TakeHttp},
        {{"http-allow", "LIST", "the browsers' and scrapers' addresses allowed (default: as --allow)", "as allow"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             const Result<std::vector<AllowRule>> rules = AllowRules(what, v);
             if (!rules) {
                 return Refusal(rules.error());
             }
             s.http_allow = *rules;
             return Refusal();
         }},
    };
    return entries;
}

}  // namespace

GatewaySettings DefaultGatewaySettings() {
    GatewaySettings s;
    for (std::size_t k = 0; k < PanelGates().size(); ++k) {
        s.gates.push_back(k);
    }
    return s;
}

const std::vector<GatewayKey>& GatewayKeys() {
    static const std::vector<GatewayKey> keys = [] {
        std::vector<GatewayKey> all;
        for (const Entry& e : Entries()) {
            all.push_back(e.key);
        }
        return all;
    }();
    return keys;
}

std::string GatewayKeyList() {
    std::string list;
    for (const GatewayKey& key : GatewayKeys()) {
        list += (list.empty() ? "" : ", ") + std::string(key.key);
    }
    return list;
}

std::optional<std::string> TakeGatewaySetting(GatewaySettings& settings, std::string_view key,
                                              std::string_view what, const std::string& value,
                                              const std::string& origin) {
    for (const Entry& e : Entries()) {
        if (e.key.key != key) {
            continue;
        }
        if (Refusal refusal = e.take(settings, what, value)) {
            return refusal;
        }
        for (std::size_t i = 0; i < settings.origins.size(); ++i) {
            if (settings.origins[i].first == key) {
                settings.origins.erase(settings.origins.begin() + static_cast<std::ptrdiff_t>(i));
                settings.shown.erase(settings.shown.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        settings.origins.emplace_back(std::string(key), origin);
        settings.shown.push_back(value);
        return std::nullopt;
    }
    return "unknown setting " + Quoted(key) + " (settings: " + GatewayKeyList() + ")";
}

std::optional<std::string> CheckGatewaySettings(const GatewaySettings& settings) {
    if (settings.panels.empty()) {
        return "no panels to serve: give --panels (e.g. --panels 5,6) or [gateway] panels";
    }
    for (const int p : settings.writable) {
        if (std::find(settings.panels.begin(), settings.panels.end(), p) == settings.panels.end()) {
            return "--allow-writes names panel " + std::to_string(p) + ", which is not served (--panels)";
        }
    }
    return std::nullopt;
}

Result<std::vector<int>> ParsePanelList(std::string_view what, std::string_view text) {
    std::vector<int> panels;
    for (const std::string& word : Words(text)) {
        const std::size_t dash = word.find('-');
        const Result<int> first = tools::ParsePanel(word.substr(0, dash));
        const Result<int> last = dash == std::string::npos ? first : tools::ParsePanel(word.substr(dash + 1));
        if (!first || !last) {
            return Failure{std::string(what) + ": " + Quoted(word) +
                           " is no panel number or range (1-99, e.g. 1-3,7)"};
        }
        if (*last < *first) {
            return Failure{std::string(what) + ": " + Quoted(word) + " runs backwards"};
        }
        for (int p = *first; p <= *last; ++p) {
            panels.push_back(p);
        }
    }
    if (panels.empty()) {
        return Failure{std::string(what) + " needs at least one panel"};
    }
    std::sort(panels.begin(), panels.end());
    panels.erase(std::unique(panels.begin(), panels.end()), panels.end());
    return panels;
}

Result<uint32_t> ParseAddress(std::string_view what, std::string_view text) {
    const Failure refused{std::string(what) + ": " + Quoted(text) + " is no IPv4 address (like 127.0.0.1)"};
    uint32_t address = 0;
    int parts = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t dot = text.find('.', at);
        const std::string_view part =
            text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        const bool digits =
            !part.empty() && part.size() <= 3 &&
            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::stoi(std::string(part)) > 255 || ++parts > 4) {
            return refused;
        }
        address = (address << 8) | static_cast<uint32_t>(std::stoi(std::string(part)));
        if (dot == std::string_view::npos) {
            break;
        }
        at = dot + 1;
    }
    if (parts != 4) {
        return refused;
    }
    return address;
}

Result<std::pair<uint32_t, uint16_t>> ParseListen(std::string_view what, std::string_view text) {
    const std::size_t colon = text.rfind(':');
    const Result<uint32_t> address = ParseAddress(what, text.substr(0, colon));
    if (!address) {
        return Failure{address.error()};
    }
    if (colon == std::string_view::npos) {
        return std::pair<uint32_t, uint16_t>{*address, 502};
    }
    const Result<int32_t> port = tools::ParseNumber(what, text.substr(colon + 1), 1, 65535);
    if (!port) {
        return Failure{port.error()};
    }
    return std::pair<uint32_t, uint16_t>{*address, static_cast<uint16_t>(*port)};
}

}  // namespace zorfr::gateway
