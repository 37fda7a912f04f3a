// The settings a site keeps for its line: from the tool's defaults, the driver's, zorfr-cli.ini, --config,
// $ZORFR_PORT and the command line, each later source over the earlier ones, each remembering where it came
// from so that `zorfr-cli config` can say so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"

namespace zorfr::tools {

// In order of precedence, lowest first.
enum class Source { DEFAULT, DRIVER, SITE_FILE, CONFIG_FILE, ENVIRONMENT, COMMAND_LINE };

struct Origin {
    Source source = Source::DEFAULT;
    std::string file;  // SITE_FILE, CONFIG_FILE
    int line = 0;      // in that file
    std::string name;  // COMMAND_LINE: the option; ENVIRONMENT: the variable
};

template <typename T>
struct Setting {
    std::optional<T> value;
    Origin origin;
};

struct Settings {
    Setting<std::string> port;  // as the driver's device field takes it
    Setting<uint16_t> baud;
    Setting<uint16_t> data_bits;
    Setting<uint16_t> parity;     // DCB code
    Setting<uint16_t> stop_bits;  // DCB code
    Setting<int32_t> timeout_ms;
    Setting<std::vector<std::string>> poll_gates;
};

// Each setting `top` holds replaces the one in `base`.
void Overlay(Settings& base, const Settings& top);

// One setting as a file or an option gives it: its key in a config file ("[poll]" keys as "poll.gates"), the
// names of its option (none for poll.gates, which poll's arguments give), and its value's label and help.
struct SettingKey {
    std::string_view key;
    std::string_view option;  // CLI11 names, e.g. "-b,--baud"
    std::string_view label;
    std::string_view help;
};
const std::vector<SettingKey>& SettingKeys();

// Parses `words` into the setting `key` (one of SettingKeys). `what` names it in the error: "--baud",
// "ZORFR_PORT", "baud".
std::optional<std::string> TakeSetting(Settings& settings, std::string_view key, std::string_view what,
                                       const std::vector<std::string>& words, const Origin& origin);

// "port baud ... [poll] gates": the keys a file may hold, for errors.
std::string SettingKeyList();

// "zorfr-cli.ini line 3" (the file's name only), "--config site.ini line 3", "command line (--baud)", ...
std::string OriginText(const Origin& origin);
// "site-file", "config-file", ...: for JSON.
std::string_view SourceName(Source source);

// The driver takes its reply timeout in ticks of 10 ms; a host hands it a timeout rounded up to whole
// ticks, and what the line then gets is DriverTimeoutMs.
constexpr int32_t TIMEOUT_TICK_MS = 10;
int32_t TimeoutTicks(int32_t milliseconds);
int32_t DriverTimeoutMs(int32_t milliseconds);

// What to do about a panel that answered after `seen_ms`: "raise --timeout to 700 ms or more", a margin
// above what was seen, in whole hundreds of ms.
std::string RaiseTimeoutTo(double seen_ms);

// How long a tool waits for a reply unless told otherwise (a scan waits less).
constexpr int32_t DEFAULT_TIMEOUT_MS = 1000;

// The line a command uses: the settings over the driver's defaults, each with its origin.
struct LineInForce {
    Setting<std::string> port;
    Setting<uint16_t> baud;
    Setting<uint16_t> data_bits;
    Setting<uint16_t> parity;
    Setting<uint16_t> stop_bits;
    Setting<int32_t> timeout_ms;  // as the driver keeps it: in whole ticks of 10 ms
    // The timeout set, when the driver's ticks made it another (105 is 110 on the line).
    std::optional<int32_t> timeout_given_ms = std::nullopt;
};
// `fallback_timeout_ms` is the command's own default (scan waits less).
LineInForce ResolveLine(const Settings& settings, const LineSettings& driver_defaults,
                        int32_t fallback_timeout_ms);

}  // namespace zorfr::tools
