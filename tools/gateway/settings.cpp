/*
 * Turns the text of each gateway setting into checked fields of a GatewaySettings, and refuses bad
 * text with a one-line reason. One table pairs each key's texts with a function that parses its
 * value; TakeGatewaySetting looks the key up there, runs that function and records where the value
 * came from, and the key lists are read from the same table. The parsers for panels, scan classes,
 * addresses and listening points build on a few small splitters and pass the name to put before an
 * error down as `what`. Rules that span several settings wait for CheckGatewaySettings, which
 * belongs after the last setting has been taken.
 */
#include "tools/gateway/settings.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::gateway {
namespace {

using tools::Quoted;
using tools::Store;

using Taker = std::function<Refusal(GatewaySettings&, std::string_view what, const std::string& value)>;

// One hour, in milliseconds as the user types the period.
constexpr int32_t LONGEST_PERIOD_MS = 3600000;
// One day, in seconds as the user types the timeouts; Number turns them into milliseconds.
constexpr int32_t LONGEST_S = 86400;
// select() on Windows watches at most 64 sockets: the listener and the clients.
constexpr int32_t MOST_CLIENTS = 60;
// ParseLogSize takes at most four digits before the point, so a limit of more digits needs that
// check widened too.
constexpr int32_t MOST_LOG_MB = 4096;
// Hundredths of a MiB: about 10 KiB, room for a hundred events; a smaller file would turn over for every few.
constexpr int64_t FEWEST_LOG_HUNDREDTHS = 1;
constexpr int32_t MOST_LOG_FILES = 100;
constexpr int32_t MOST_ROUNDS_BETWEEN = 10000;

// Splits at commas, spaces and tabs, and a run of them counts as one: "5,, 6" gives "5" and "6".
// No word is ever empty, but the list is when the text holds nothing but separators, so the
// callers check for that themselves.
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
    // The last word has no separator after it to push it.
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// Makes the taker for a whole-number field kept in finer units than the user types. The limits
// apply to the number as typed and the scale comes afterwards: "5" for request-timeout passes
// 1-86400 and is stored as 5 * 1000 = 5000 ms. A refused number leaves the field as it was.
Taker Number(int64_t GatewaySettings::*member, int32_t low, int32_t high, int64_t scale) {
    // Captured by value, because the taker lives on in the table long after this call has
    // returned.
    return [member, low, high, scale](GatewaySettings& s, std::string_view what, const std::string& value) {
        const Result<int32_t> n = tools::ParseNumber(what, value, low, high);
        if (!n) {
            return Refusal(n.error());
        }
        // Widened before the multiplication, so that the product is worked out in 64 bits.
        s.*member = int64_t{*n} * scale;
        return Refusal();
    };
}

// A log's size in MiB, whole or with up to two decimals ("0.5" for a small disk): in bytes.
Result<uint64_t> ParseLogSize(std::string_view what, std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view decimals = dot == text.npos ? "" : text.substr(dot + 1);
    const auto digits = [](std::string_view t) { return t.find_first_not_of("0123456789") == t.npos; };
    // Stays below the smallest size unless the text is well formed, so malformed and out-of-range
    // sizes share the one refusal below.
    int64_t hundredths = -1;
    // The length limits keep std::stoll far from overflow. `digits` holds for an empty text, so a
    // missing whole part (".5") and a point with nothing after it ("5.") need their own tests.
    if (!whole.empty() && whole.size() <= 4 && digits(whole) && decimals.size() <= 2 && digits(decimals) &&
        (dot == text.npos || !decimals.empty())) {
        // Counting in hundredths avoids floating point. A single decimal stands for tenths: "0.5"
        // gives 0 * 100 + 5 * 10 = 50, while "0.05" gives 5.
        hundredths = std::stoll(std::string(whole)) * 100 +
                     (decimals.empty() ? 0 : std::stoll(std::string(decimals)) * (decimals.size() == 1 ? 10 : 1));
    }
    // The upper limit holds to the last decimal: "4096" is 409600 and passes, "4096.01" is 409601
    // and is refused.
    if (hundredths < FEWEST_LOG_HUNDREDTHS || hundredths > int64_t{MOST_LOG_MB} * 100) {
        return Failure{std::string(what) + ": bad size " + Quoted(text) + " (0.01-" + std::to_string(MOST_LOG_MB) +
                       " MiB, two decimals at most)"};
    }
    // Multiplied before it is divided; the other way round, 50 / 100 would be 0 in whole numbers
    // and lose every size below 1 MiB.
    return static_cast<uint64_t>(hundredths) * Rotation::MIB / 100;
}

// Turns gate names into indices into PanelGates(), sorted and each once. It takes words already
// split, so that ParseScanClasses can cut off its "every N" first.
Result<std::vector<std::size_t>> ParseGates(std::string_view what, const std::vector<std::string>& words) {
    std::vector<std::size_t> gates;
    // "all" counts only as the sole word; next to others it is looked up like any gate name.
    if (words.size() == 1 && (words[0] == "all" || words[0] == "ALL")) {
        for (std::size_t k = 0; k < PanelGates().size(); ++k) {
            gates.push_back(k);
        }
        return gates;
    }
    for (const std::string& word : words) {
        const std::optional<std::size_t> gate = FindGate(word);
        if (!gate) {
            // The known names are gathered only here, for the message about the first word that
            // names no gate.
            std::string known;
            for (const PanelGate& g : PanelGates()) {
                known += (known.empty() ? "" : " ") + std::string(g.name);
            }
            return Failure{std::string(what) + ": no gate " + Quoted(word) + " (" + known + ", or all)"};
        }
        // A gate named twice is kept once, without a refusal.
        if (std::find(gates.begin(), gates.end(), *gate) == gates.end()) {
            gates.push_back(*gate);
        }
    }
    if (gates.empty()) {
        return Failure{std::string(what) + " needs at least one gate"};
    }
    // The order typed does not matter: the result follows PanelGates().
    std::sort(gates.begin(), gates.end());
    return gates;
}

Refusal TakeGates(GatewaySettings& s, std::string_view what, const std::string& value) {
    return Store(ParseGates(what, Words(value)), s.gates);
}

// Each rule is an address and the number of its leading bits that count, out of 128 for both
// families. The first bad word refuses the whole list.
Result<std::vector<AllowRule>> AllowRules(std::string_view what, const std::string& value) {
    std::vector<AllowRule> rules;
    for (const std::string& word : Words(value)) {
        if (word == "localhost") {  // this PC in either family
            rules.push_back({IpAddress::V4(LOOPBACK_V4), 128});
            IpAddress one;
            one.bytes[15] = 1;
            rules.push_back({one, 128});
            continue;
        }
        const std::size_t slash = word.find('/');
        const Result<IpAddress> address = ParseAddress(what, word.substr(0, slash));
        if (!address) {
            return Failure{address.error()};
        }
        // The longest prefix depends on the family, so the address is parsed before the number
        // after the slash. Without a slash, all bits count and the rule means a single address.
        const int32_t most = address->v4() ? 32 : 128;
        int32_t bits = most;
        if (slash != std::string::npos) {
            const Result<int32_t> n = tools::ParseNumber(what, word.substr(slash + 1), 0, most);
            if (!n) {
                return Failure{n.error()};
            }
            bits = *n;
        }
        rules.push_back({*address, address->v4() ? 96 + bits : bits});
    }
    // The default list is empty and is shown as "any address", so a value of separators alone is
    // refused here and cannot turn into that.
    if (rules.empty()) {
        return Failure{std::string(what) + " needs at least one address"};
    }
    return rules;
}

Refusal TakeAllow(GatewaySettings& s, std::string_view what, const std::string& value) {
    return Store(AllowRules(what, value), s.allow);
}

// Declared ahead for TakeHttp. The definition is in the second unnamed namespace below, which is
// the same namespace within one source file.
bool AllDigits(std::string_view text);

// "8080" (this PC only), "0.0.0.0:8080", "[::1]:8080": a port must be named, or the Modbus port's would be taken.
Refusal TakeHttp(GatewaySettings& s, std::string_view what, const std::string& value) {
    const bool names_port = AllDigits(value) || value.find("]:") != std::string::npos ||
                            (!value.starts_with('[') && std::count(value.begin(), value.end(), ':') == 1);
    if (!names_port) {
        return std::string(what) + ": " + Quoted(value) + " names no port (like 127.0.0.1:8080, or 8080)";
    }
    const Result<std::pair<IpAddress, uint16_t>> listen = ParseListen(what, value);
    if (!listen) {
        return listen.error();
    }
    // Address and port change together, and only once the whole value has parsed.
    s.http_address = listen->first;
    s.http_port = listen->second;
    return std::nullopt;
}


// A key with its help texts, and the function that parses its value into the settings.
struct Entry {
    GatewayKey key;
    Taker take;
};

// The single list of settings; its order is the order of GatewayKeys and of the error message's
// list. It is built at the first call and lives as long as the program. The fallback text is only
// shown, never parsed, so a changed default must be changed both here and in GatewaySettings.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"panels", "LIST", "the panels to serve, each as its own unit: 5,6 or 1-3,7", "none"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(ParsePanelList(what, v), s.panels);
         }},
        {{"gates", "LIST", "the gates polled on every panel, e.g. I1,I3,P1,T2,S1 (default all)", "all"},
         TakeGates},
        {{"scan", "CLASSES",
          "read some gates every N rounds only: 'A1 A2 A3 A4 S1 every 10'; more classes after ';', one for "
          "some "
          "panels as '7,8: S1 every 20'",
          "every gate every round"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(ParseScanClasses(what, v), s.scan);
         }},
        {{"period", "MS", "start a round of readings every MS (default 1000; 0: back to back)", "1000"},
         Number(&GatewaySettings::period_ms, 0, LONGEST_PERIOD_MS, 1)},
        {{"listen", "ADDR:PORT",
          "where to serve (default 127.0.0.1:502); a port alone, localhost, [::1]:1502; 0.0.0.0 or [::] for "
          "every "
          "interface",
          "127.0.0.1:502"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             const Result<std::pair<IpAddress, uint16_t>> listen = ParseListen(what, v);
             if (!listen) {
                 return Refusal(listen.error());
             }
             s.listen_address = listen->first;
             s.listen_port = listen->second;
             return Refusal();
         }},
        {{"allow", "LIST", "the client addresses allowed, e.g. 127.0.0.1,10.1.2.0/24,fd00::/8 (default: any)",
          "any address"},
         TakeAllow},
        {{"allow-writes", "PANELS", "panels whose compressor clients may start and stop (default none)",
          "none"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             const Result<std::vector<int>> panels = ParsePanelList(what, v);
             if (!panels) {
                 return Refusal(panels.error());
             }
             // Whether these panels are served is not asked here, because `panels` may be set
             // later; CheckGatewaySettings compares the two.
             s.writable = std::set<int>(panels->begin(), panels->end());
             return Refusal();
         }},
        {{"max-clients", "N", "clients connected at once, at most (default 32)", "32"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(tools::ParseNumber(what, v, 1, MOST_CLIENTS), s.max_clients);
         }},
        {{"max-per-address", "N", "connections one client address may hold (default: half of --max-clients)",
          "half of max-clients"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(tools::ParseNumber(what, v, 1, MOST_CLIENTS), s.max_per_address);
         }},
        {{"request-timeout", "S",
          "close a client whose request is not whole S seconds after it began (default 5)", "5"},
         Number(&GatewaySettings::request_ms, 1, LONGEST_S, 1000)},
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
             // Only the two accepted words get this far, so one comparison settles the order.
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
        {{"log-max-mb", "MB", "start a new log file when it reaches MB MiB, 0.01 at least (default 10)", "10"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(ParseLogSize(what, v), s.log_max_bytes);
         }},
        {{"log-keep", "N", "log files kept, the one written included; older ones are deleted (default 5)",
          "5"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             return Store(tools::ParseNumber(what, v, 1, MOST_LOG_FILES), s.log_keep);
         }},
        {{"holding-registers", "LAYOUT",
          "set-points (default: set points 1-9 at 0-8) or as-input (the input registers' whole layout again)",
          "set-points"},
         [](GatewaySettings& s, std::string_view what, const std::string& v) {
             if (v != "set-points" && v != "as-input") {
                 return Refusal(std::string(what) + ": " + Quoted(v) + " (set-points or as-input)");
             }
             s.holding_as_input = v == "as-input";
             return Refusal();
         }},
    };
    return entries;
}

}  // namespace

// The gates have no default in the struct itself: a plain GatewaySettings starts with none, and
// this fills in all of them.
GatewaySettings DefaultGatewaySettings() {
    GatewaySettings s;
    for (std::size_t k = 0; k < PanelGates().size(); ++k) {
        s.gates.push_back(k);
    }
    return s;
}

// An explicit number is returned as it stands. Otherwise 32 clients give 16, and 1 client gives 1,
// since 1 / 2 is 0 and would leave an address no connection.
std::size_t PerAddress(const GatewaySettings& settings) {
    return settings.max_per_address.value_or(std::max<std::size_t>(settings.max_clients / 2, 1));
}

Rotation LogRotation(const GatewaySettings& settings) {
    return {settings.log_max_bytes, settings.log_keep};
}

// Copied out of the table once, at the first call, so the reference stays valid for callers to
// keep.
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

// Returns nothing on success and the reason on refusal. A refused value leaves `origins` and
// `shown` as they were, so they still describe the last value accepted.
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
        // A key set again replaces its earlier record. Both lists lose the same index and then
        // gain at the end, which keeps them parallel and each key in them once; dropping from only
        // one would show values beside the wrong keys.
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
    // Reached only when no entry has this key.
    return "unknown setting " + Quoted(key) + " (settings: " + GatewayKeyList() + ")";
}

// Meant for the finished settings, since the keys may come in any order. It returns the first
// problem found, or nothing.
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

// Ranges are spelled out, then sorted and stripped of repeats: "7,1-3,2" becomes 1, 2, 3, 7. One
// bad word refuses the whole list.
Result<std::vector<int>> ParsePanelList(std::string_view what, std::string_view text) {
    std::vector<int> panels;
    for (const std::string& word : Words(text)) {
        const std::size_t dash = word.find('-');
        const Result<int> first = tools::ParsePanel(word.substr(0, dash));
        // A word without a dash is a range of one panel.
        const Result<int> last = dash == std::string::npos ? first : tools::ParsePanel(word.substr(dash + 1));
        // Must come before the comparison below, which reads both numbers.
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
    // std::unique drops only equal neighbours, so the sort has to come first.
    panels.erase(std::unique(panels.begin(), panels.end()), panels.end());
    return panels;
}

// Cuts the text at semicolons and reads each part as optional panels before a colon, then gates,
// the word "every" and a number. "7,8: S1 every 20" gives panels 7 and 8, gate S1 and every 20
// rounds.
Result<std::vector<ScanClass>> ParseScanClasses(std::string_view what, std::string_view text) {
    std::vector<ScanClass> classes;
    std::size_t at = 0;
    // With no semicolon left, the part runs to the end and `at` becomes size + 1, which ends the
    // loop. At exactly size, after a closing semicolon, the part is merely empty.
    while (at <= text.size()) {
        const std::size_t semicolon = std::min(text.find(';', at), text.size());
        const std::string_view part = text.substr(at, semicolon - at);
        at = semicolon + 1;
        // Empty parts are skipped, so a semicolon at the end does no harm; text with no class at
        // all is refused after the loop.
        if (Words(part).empty()) {
            continue;
        }
        const Failure form{std::string(what) + ": " + Quoted(part) +
                           " is no scan class (GATES every N, or PANELS: GATES every N)"};
        ScanClass c;
        const std::size_t colon = part.find(':');
        // Without a colon, the class's panel list stays empty.
        if (colon != std::string_view::npos) {
            Result<std::vector<int>> panels = ParsePanelList(what, part.substr(0, colon));
            if (!panels) {
                return Failure{panels.error()};
            }
            c.panels = *panels;
        }
        std::vector<std::string> words =
            Words(colon == std::string_view::npos ? part : part.substr(colon + 1));
        // At least one gate, "every" and the number. The count is tested first, as size() - 2
        // would wrap round on a shorter list.
        if (words.size() < 3 || words[words.size() - 2] != "every") {
            return form;
        }
        const Result<int32_t> every = tools::ParseNumber(what, words.back(), 1, MOST_ROUNDS_BETWEEN);
        if (!every) {
            return Failure{every.error()};
        }
        c.every = *every;
        // Drops "every" and the number, leaving the gates: "A1 S1 every 10" goes from four words
        // to two.
        words.resize(words.size() - 2);
        Result<std::vector<std::size_t>> gates = ParseGates(what, words);
        if (!gates) {
            return Failure{gates.error()};
        }
        c.gates = *gates;
        classes.push_back(c);
    }
    if (classes.empty()) {
        return Failure{std::string(what) + " needs at least one class (e.g. A1 A2 A3 A4 S1 every 10)"};
    }
    return classes;
}

namespace {

// Used by ParseListen when the text gives no port; the same as the default of listen_port.
constexpr uint16_t MODBUS_PORT = 502;
constexpr std::string_view LOCALHOST = "localhost";

// False for empty text, so callers need no test of their own for a missing number.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<uint32_t> DottedQuad(std::string_view text) {
    uint32_t address = 0;
    int parts = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t dot = text.find('.', at);
        const std::string_view part =
            text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        // The order matters: std::stoi is reached only with one to three digits, so it can neither
        // throw nor overflow. An empty part, as in "1.2.3.", fails the first test, and a fifth
        // part the last.
        if (!AllDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255 || ++parts > 4) {
            return std::nullopt;
        }
        address = (address << 8) | static_cast<uint32_t>(std::stoi(std::string(part)));
        if (dot == std::string_view::npos) {
            break;
        }
        at = dot + 1;
    }
    return parts == 4 ? std::optional<uint32_t>(address) : std::nullopt;
}

// Groups of up to four hex digits; the last may be a dotted quad, worth two.
std::optional<std::vector<uint16_t>> Groups(std::string_view text) {
    std::vector<uint16_t> groups;
    // No groups is a valid answer: "::1" has nothing before its gap, and "::" nothing on either
    // side.
    if (text.empty()) {
        return groups;
    }
    std::size_t at = 0;
    for (;;) {
        const std::size_t colon = text.find(':', at);
        const std::string_view part =
            text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
        if (colon == std::string_view::npos && part.find('.') != std::string_view::npos) {
            const std::optional<uint32_t> quad = DottedQuad(part);
            if (!quad) {
                return std::nullopt;
            }
            groups.push_back(static_cast<uint16_t>(*quad >> 16));
            groups.push_back(static_cast<uint16_t>(*quad & 0xFFFF));
            return groups;
        }
        // A single colon at either end leaves an empty part and is refused. Four hex digits at
        // most always fit the 16 bits of a group. The cast keeps negative char values away from
        // isxdigit, which is undefined for them.
        if (part.empty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            return std::nullopt;
        }
        groups.push_back(static_cast<uint16_t>(std::stoul(std::string(part), nullptr, 16)));
        if (colon == std::string_view::npos) {
            return groups;
        }
        at = colon + 1;
    }
}

// Reads the groups before and after a "::" separately, then fills the space between them with
// zeros up to eight groups.
std::optional<IpAddress> Ipv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    const std::optional<std::vector<uint16_t>> head = Groups(text.substr(0, gap));
    const std::optional<std::vector<uint16_t>> tail =
        gap == std::string_view::npos ? std::vector<uint16_t>{} : Groups(text.substr(gap + 2));
    // The search for a second gap starts one character on, so ":::" is refused as well as two
    // separate gaps.
    if (!head || !tail ||
        (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)) {
        return std::nullopt;
    }
    const std::size_t given = head->size() + tail->size();
    // Without a gap all eight groups must be there; with one, at most seven, because the gap
    // stands for at least one group of zeros.
    if ((gap == std::string_view::npos && given != 8) || (gap != std::string_view::npos && given > 7)) {
        return std::nullopt;
    }
    std::vector<uint16_t> all = *head;
    // The zeros are added behind the head: "fd00::1" has one group on each side, so the head grows
    // to seven and the tail makes eight. Without a gap the tail is empty and the head keeps its
    // eight.
    all.resize(8 - tail->size(), 0);
    all.insert(all.end(), tail->begin(), tail->end());
    IpAddress address;
    for (std::size_t k = 0; k < 8; ++k) {
        // High byte first, the order in which an address is written and sent.
        address.bytes[2 * k] = static_cast<uint8_t>(all[k] >> 8);
        address.bytes[2 * k + 1] = static_cast<uint8_t>(all[k] & 0xFF);
    }
    return address;
}

Failure NoAddress(std::string_view what, std::string_view text) {
    return Failure{std::string(what) + ": " + Quoted(text) +
                   " is no IP address (like 127.0.0.1, ::1 or localhost)"};
}

// Port 0 is refused, and the upper limit makes the cast below lossless.
Result<uint16_t> PortOf(std::string_view what, std::string_view text) {
    const Result<int32_t> port = tools::ParseNumber(what, text, 1, 65535);
    if (!port) {
        return Failure{port.error()};
    }
    return static_cast<uint16_t>(*port);
}

}  // namespace

// A colon anywhere selects IPv6; everything else must be a dotted quad. "localhost" is matched in
// lower case only and gives just the IPv4 loopback. Brackets are not accepted here: ParseListen
// removes them first.
Result<IpAddress> ParseAddress(std::string_view what, std::string_view text) {
    if (text == LOCALHOST) {
        return IpAddress::V4(LOOPBACK_V4);
    }
    if (text.find(':') != std::string_view::npos) {
        const std::optional<IpAddress> v6 = Ipv6(text);
        return v6 ? Result<IpAddress>(*v6) : NoAddress(what, text);
    }
    const std::optional<uint32_t> v4 = DottedQuad(text);
    return v4 ? Result<IpAddress>(IpAddress::V4(*v4)) : NoAddress(what, text);
}

Result<std::pair<IpAddress, uint16_t>> ParseListen(std::string_view what, std::string_view text) {
    using Listen = std::pair<IpAddress, uint16_t>;
    std::string_view host = text;
    std::string_view port;
    if (AllDigits(text)) {  // a port alone: this PC only
        host = "127.0.0.1";
        port = text;
    } else if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        // After the bracket there may be nothing, or a colon and at least one more character:
        // "[::1]" passes and later gets port 502, while "[::1]:" and "[::1]1502" are refused.
        if (close == std::string_view::npos ||
            (close + 1 < text.size() && (text[close + 1] != ':' || close + 2 == text.size()))) {
            return Failure{std::string(what) + ": " + Quoted(text) +
                           " (an IPv6 address with a port: [::1]:1502)"};
        }
        host = text.substr(1, close - 1);
        port = close + 1 < text.size() ? text.substr(close + 2) : "";
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    const Result<IpAddress> address = ParseAddress(what, host);
    if (!address) {
        return Failure{address.error()};
    }
    if (port.empty()) {
        return Listen{*address, MODBUS_PORT};
    }
    const Result<uint16_t> number = PortOf(what, port);
    if (!number) {
        return Failure{number.error()};
    }
    return Listen{*address, *number};
}

}  // namespace zorfr::gateway
