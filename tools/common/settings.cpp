/*
 * Merges line settings from several sources and keeps with each value where it came from. One
 * table, Entries, ties a setting's key and option names to the code that parses its words; the key
 * list, the error text and TakeSetting all read it. A caller fills one Settings per source through
 * TakeSetting and lays them over each other with Overlay. ResolveLine then fills the gaps in the
 * sum from the driver's defaults and rounds the timeout to what the driver can keep.
 */
#include "tools/common/settings.h"

#include <functional>

#include "tools/common/values.h"

namespace zorfr::tools {
namespace {

constexpr int32_t LONGEST_TIMEOUT_MS = 60000;

// Assigns value and origin together, so the two cannot disagree; a refused value leaves the target
// as it was.
template <typename T>
Refusal Store(const Result<T>& parsed, Setting<T>& target, const Origin& origin) {
    if (!parsed) {
        return parsed.error();
    }
    target = {*parsed, origin};
    return std::nullopt;
}

using Words = std::vector<std::string>;
using Taker = std::function<Refusal(Settings&, std::string_view what, const Words& words, const Origin&)>;

// A setting of one value, checked by one of the argument parsers.
template <typename T, typename Parse>
Taker One(Setting<T> Settings::*member, Parse parse) {
    // Reads only the first word, so there must be one; TakeSetting checks that before it calls a
    // taker.
    return [member, parse](Settings& s, std::string_view what, const Words& words, const Origin& origin) {
        return Store(parse(what, words.front()), s.*member, origin);
    };
}

// Fixes the range so that the parser has the two-argument form One calls; the lowest timeout, 10
// ms, is one whole tick.
Result<int32_t> ParseTimeout(std::string_view what, std::string_view text) {
    return ParseNumber(what, text, 10, LONGEST_TIMEOUT_MS);
}

// A list's words, however the file separated them: "05I1 05T2, 12I4" comes from CLI11 as "05I1 05T2" and
// "12I4", since a comma makes it split on commas only.
Words ListWords(const Words& items) {
    Words words;
    for (const std::string& item : items) {
        std::size_t at = 0;
        while ((at = item.find_first_not_of(" \t\r\n,", at)) != std::string::npos) {
            // The last word may have no separator after it: end is then npos, substr stops at the
            // item's end, and the next search, from npos, ends the loop.
            const std::size_t end = item.find_first_of(" \t\r\n,", at);
            words.push_back(item.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

struct Entry {
    SettingKey key;
    bool list;  // takes any number of words
    Taker take;
};

// Built on first use and kept from then on. The order here is the order of SettingKeys and of the
// list in errors. The string views in a key point at literals, so copies of a SettingKey stay
// valid.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"port", "-p,--port", "PORT", "COM1, COM12 or \\\\.\\COM12 (default: $ZORFR_PORT)"},
         false,
         One(&Settings::port, ParsePort)},
        {{"baud", "-b,--baud", "N", "110 300 600 1200 2400 4800 9600 14400 19200 38400 57600"},
         false,
         One(&Settings::baud, ParseBaud)},
        {{"data-bits", "-d,--data-bits", "N", "5-8"}, false, One(&Settings::data_bits, ParseDataBits)},
        {{"parity", "-P,--parity", "NAME", "none|odd|even|mark|space"},
         false,
         One(&Settings::parity, ParseParity)},
        {{"stop-bits", "-s,--stop-bits", "N", "1|1.5|2"}, false, One(&Settings::stop_bits, ParseStopBits)},
        {{"timeout", "-t,--timeout", "MS",
          "reply timeout, 10-60000 ms (default 1000; zorfr-cli's scan: 150); the driver\n"
          "counts it in ticks of 10 ms, so 105 is rounded up to 110; a panel that does not\n"
          "answer costs four of them"},
         false,
         One(&Settings::timeout_ms, ParseTimeout)},
        // The driver checks each gate when poll or config runs; the origin says where a bad one came from.
        {{"poll.gates", "", "GATE...", "the gates poll reads when none are given"},
         true,
         [](Settings& s, std::string_view what, const Words& words, const Origin& origin) {
             // An item can be nothing but separators, such as ", ", which passes TakeSetting's
             // count of words, so an empty list is refused here.
             const Words gates = ListWords(words);
             if (gates.empty()) {
                 return Refusal(std::string(what) + " needs at least one value");
             }
             s.poll_gates = {gates, origin};
             return Refusal();
         }},
    };
    return entries;
}

// An unset value means the upper source said nothing, so the lower value stays, with its own
// origin.
template <typename T>
void Take(Setting<T>& base, const Setting<T>& top) {
    if (top.value) {
        base = top;
    }
}

// The result has a value in either case, which is what lets users of LineInForce dereference it
// unchecked.
template <typename T>
Setting<T> Either(const Setting<T>& given, T fallback, Source source) {
    return given.value ? given : Setting<T>{fallback, {source, "", 0, ""}};
}

}  // namespace

// Adding one less than a tick before the division rounds up: 105 becomes 114 / 10 = 11 ticks,
// while 100 becomes 109 / 10 = 10. Rounding down would wait less than was asked.
int32_t TimeoutTicks(int32_t milliseconds) {
    return (milliseconds + TIMEOUT_TICK_MS - 1) / TIMEOUT_TICK_MS;
}

int32_t DriverTimeoutMs(int32_t milliseconds) {
    return TimeoutTicks(milliseconds) * TIMEOUT_TICK_MS;
}

// Lists the members of Settings by hand; one left out here would be lost when sources are merged.
// Call it from the lowest precedence to the highest, since the last value set wins.
void Overlay(Settings& base, const Settings& top) {
    Take(base.port, top.port);
    Take(base.baud, top.baud);
    Take(base.data_bits, top.data_bits);
    Take(base.parity, top.parity);
    Take(base.stop_bits, top.stop_bits);
    Take(base.timeout_ms, top.timeout_ms);
    Take(base.poll_gates, top.poll_gates);
}

const std::vector<SettingKey>& SettingKeys() {
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> all;
        for (const Entry& entry : Entries()) {
            all.push_back(entry.key);
        }
        return all;
    }();
    return keys;
}

// Finds the entry by its exact key, checks the number of words, then lets the entry's taker parse
// them. Nothing returned means the setting was stored; on a refusal it keeps its earlier value.
std::optional<std::string> TakeSetting(Settings& settings, std::string_view key, std::string_view what,
                                       const std::vector<std::string>& words, const Origin& origin) {
    for (const Entry& entry : Entries()) {
        if (entry.key.key != key) {
            continue;
        }
        if (words.empty() || (!entry.list && words.size() > 1)) {
            return std::string(what) + (entry.list ? " needs at least one value" : " takes one value");
        }
        return entry.take(settings, what, words, origin);
    }
    return "unknown setting '" + std::string(key) + "'";
}

std::string SettingKeyList() {
    std::string list;
    for (const SettingKey& key : SettingKeys()) {
        const std::string_view name = key.key;
        const std::size_t dot = name.find('.');
        // The dot separates section and key, so "poll.gates" is shown as "[poll] gates" and "baud"
        // as it is.
        const std::string shown =
            dot == std::string_view::npos
                ? std::string(name)
                : "[" + std::string(name.substr(0, dot)) + "] " + std::string(name.substr(dot + 1));
        list += (list.empty() ? "" : ", ") + shown;
    }
    return list;
}

std::string RaiseTimeoutTo(double seen_ms) {
    // Cutting to whole hundreds and adding two leaves a margin of more than 100 and at most 200
    // ms: 512 gives (5 + 2) * 100 = 700, and so does 500.
    return "raise --timeout to " + std::to_string((static_cast<long>(seen_ms) / 100 + 2) * 100) +
           " ms or more";
}

std::string OriginText(const Origin& origin) {
    const std::string at = origin.file + " line " + std::to_string(origin.line);
    switch (origin.source) {
        case Source::DEFAULT:
            return "default";
        case Source::DRIVER:
            return "driver default";
        case Source::SITE_FILE:
            return at;
        case Source::CONFIG_FILE:
            return "--config " + at;
        case Source::ENVIRONMENT:
            return "environment " + origin.name;
        case Source::COMMAND_LINE:
            return "command line (" + origin.name + ")";
    }
    return "";
}

std::string_view SourceName(Source source) {
    switch (source) {
        case Source::DEFAULT:
            return "default";
        case Source::DRIVER:
            return "driver";
        case Source::SITE_FILE:
            return "site-file";
        case Source::CONFIG_FILE:
            return "config-file";
        case Source::ENVIRONMENT:
            return "environment";
        case Source::COMMAND_LINE:
            return "command-line";
    }
    return "";
}

// The port is the one member that can come out without a value, as there is no default to fall
// back on.
LineInForce ResolveLine(const Settings& settings, const LineSettings& driver_defaults,
                        int32_t fallback_timeout_ms) {
    LineInForce line{settings.port,
                     Either(settings.baud, driver_defaults.baud, Source::DRIVER),
                     Either(settings.data_bits, driver_defaults.data_bits, Source::DRIVER),
                     Either(settings.parity, driver_defaults.parity, Source::DRIVER),
                     Either(settings.stop_bits, driver_defaults.stop_bits, Source::DRIVER),
                     Either(settings.timeout_ms, fallback_timeout_ms, Source::DEFAULT)};
    // Every time the tool shows is the one on the line, so the rounding happens here, once.
    const int32_t given = *line.timeout_ms.value;
    // 105 ends as 110 with 105 kept in timeout_given_ms; 1000 is whole ticks already and leaves
    // that field empty. The origin stays that of the timeout given.
    if (DriverTimeoutMs(given) != given) {
        line.timeout_given_ms = given;
        line.timeout_ms.value = DriverTimeoutMs(given);
    }
    return line;
}

}  // namespace zorfr::tools
