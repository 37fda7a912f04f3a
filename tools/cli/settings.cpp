/*
 * Keeps one table of settings, each row pairing a key with the function that checks and stores its
 * words. Key lookup, the list of keys and the help texts all draw on that table. Filled Settings
 * are then layered with Overlay, and ResolveLine puts fallbacks where no layer gave a value. Each
 * value travels with its origin throughout, so a message can say where it came from. Overlay names
 * the members itself, so a new setting needs a row in the table and a line there.
 */
#include "tools/cli/settings.h"

#include <functional>

#include "tools/cli/arguments.h"

namespace zorfr::cli {
namespace {

using Refusal = std::optional<std::string>;

// The help text of the timeout row repeats this limit and the lower one of 10, so they change
// together.
constexpr int32_t LONGEST_TIMEOUT_MS = 60000;

template <typename T>
Refusal Store(const Result<T>& parsed, Setting<T>& target, const Origin& origin) {
    // A refused value leaves the target as it was, both value and origin.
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
    // The member pointer is captured, not a Settings object, so one shared table can fill any of
    // them. Calling front() relies on TakeSetting having turned away an empty list of words.
    return [member, parse](Settings& s, std::string_view what, const Words& words, const Origin& origin) {
        return Store(parse(what, words.front()), s.*member, origin);
    };
}

Result<int32_t> ParseTimeout(std::string_view what, std::string_view text) {
    return ParseNumber(what, text, 10, LONGEST_TIMEOUT_MS);
}

struct Entry {
    SettingKey key;
    bool list;  // takes any number of words
    Taker take;
};

// Built on the first call and kept for the rest of the run, so references to it stay valid. The
// order of the rows is the order in which SettingKeys and SettingKeyList give them.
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
          "reply timeout, 10-60000 ms in steps of 10 (default 1000, scan 150);\n"
          "a panel that does not answer costs four of them"},
         false,
         One(&Settings::timeout_ms, ParseTimeout)},
        // The driver checks each gate when poll starts; the origin then says where a bad one came from.
        {{"poll.gates", "", "GATE...", "the gates poll reads when none are given"},
         true,
         [](Settings& s, std::string_view, const Words& words, const Origin& origin) {
             s.poll_gates = {words, origin};
             return Refusal();
         }},
    };
    return entries;
}

template <typename T>
void Take(Setting<T>& base, const Setting<T>& top) {
    // An unset value on top must not wipe out the one below; a set one brings its origin along.
    if (top.value) {
        base = top;
    }
}

template <typename T>
Setting<T> Either(const Setting<T>& given, T fallback, Source source) {
    // A fallback has no file, line or name to point at, so its origin is the source alone.
    return given.value ? given : Setting<T>{fallback, {source, "", 0, ""}};
}

}  // namespace

// The top layer wins, so layers are applied from the weakest to the strongest. With baud 9600 in
// the base and 19200 on top, the base ends with 19200 and the top's origin, while settings the top
// leaves unset keep theirs.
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

// The key picks the row, while `what` is only the name used in messages, such as "--baud" for an
// option. An empty return means the value was stored.
std::optional<std::string> TakeSetting(Settings& settings, std::string_view key, std::string_view what,
                                       const std::vector<std::string>& words, const Origin& origin) {
    for (const Entry& entry : Entries()) {
        if (entry.key.key != key) {
            continue;
        }
        // The count is checked here because a single-value row looks at the first word only and
        // would silently drop the rest.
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
        // A dotted key is shown as a section and a name: "poll.gates" has its dot at 4 and becomes
        // "[poll] gates", while "baud" stays as it is.
        const std::string shown =
            dot == std::string_view::npos
                ? std::string(name)
                : "[" + std::string(name.substr(0, dot)) + "] " + std::string(name.substr(dot + 1));
        list += (list.empty() ? "" : ", ") + shown;
    }
    return list;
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
    // Every listed source returns above; this serves only a value outside the enumeration.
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

LineInForce ResolveLine(const Settings& settings, const LineSettings& driver_defaults,
                        int32_t fallback_timeout_ms) {
    // The port has no fallback and may still be unset in the result. The timeout's fallback comes
    // from the caller, not the driver, as commands differ in it.
    return {settings.port,
            Either(settings.baud, driver_defaults.baud, Source::DRIVER),
            Either(settings.data_bits, driver_defaults.data_bits, Source::DRIVER),
            Either(settings.parity, driver_defaults.parity, Source::DRIVER),
            Either(settings.stop_bits, driver_defaults.stop_bits, Source::DRIVER),
            Either(settings.timeout_ms, fallback_timeout_ms, Source::DEFAULT)};
}

}  // namespace zorfr::cli
