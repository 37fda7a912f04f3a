#include "tools/sim/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <variant>

#include "tools/sim/control.h"
#include "tools/sim/fields.h"
#include "tools/sim/panel_state.h"

namespace zorfr::sim {
namespace {

Result<int> Panel(std::string_view text) {
    const std::optional<int> number = ParseInt(text);
    if (!number || *number < FIRST_PANEL || *number > LAST_PANEL) {
        return Failure{"bad panel '" + std::string(text) + "' (1-99)"};
    }
    return *number;
}

Result<int> NonNegative(std::string_view option, std::string_view text) {
    const std::optional<int> number = ParseInt(text);
    if (!number || *number < 0) {
        return Failure{std::string(option) + ": bad number '" + std::string(text) + "'"};
    }
    return *number;
}

std::optional<double> ParseRate(std::string_view text) {
    double rate = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, rate);
    if (text.empty() || error != std::errc() || stop != end || !(rate >= 0.0 && rate <= 1.0)) {
        return std::nullopt;
    }
    return rate;
}

Refusal SetPanels(Config& config, std::string_view text) {
    const Result<std::vector<int>> panels = ParsePanelList(text);
    if (!panels) {
        return panels.error();
    }
    config.panels = *panels;
    return std::nullopt;
}

Refusal AddValueFile(Config& config, std::string_view path) {
    config.value_files.emplace_back(path);
    return std::nullopt;
}

Refusal AddAssignment(Config& config, std::string_view text) {
    const Result<Assignment> assignment = ParseAssignment(text);
    if (!assignment) {
        return assignment.error();
    }
    config.assignments.push_back(*assignment);
    return std::nullopt;
}

Refusal SetBaud(Config& config, std::string_view text) {
    const std::optional<int> baud = ParseInt(text);
    if (!baud || *baud < 50) {
        return "--baud: bad speed '" + std::string(text) + "'";
    }
    config.line.baud = *baud;
    return std::nullopt;
}

Refusal SetLineFormat(Config& config, std::string_view text) {
    return SetFormat(config.line, text);
}

Refusal SetResponseDelay(Config& config, std::string_view text) {
    const Result<int> ms = NonNegative("--response-delay", text);
    if (!ms) {
        return ms.error();
    }
    config.response_delay = std::chrono::milliseconds(*ms);
    return std::nullopt;
}

Refusal AddFault(Config& config, std::string_view text) {
    const Result<FaultOrder> order = ParseFaultOrder(text);
    if (!order) {
        return order.error();
    }
    config.faults.push_back(*order);
    return std::nullopt;
}

Refusal SetRandomRate(Config& config, std::string_view text) {
    config.random_rate = ParseRate(text);
    if (!config.random_rate) {
        return "--random-faults: bad rate '" + std::string(text) + "' (0-1)";
    }
    return std::nullopt;
}

Refusal SetSeed(Config& config, std::string_view text) {
    const Result<int> seed = NonNegative("--seed", text);
    if (!seed) {
        return seed.error();
    }
    config.seed = static_cast<std::uint32_t>(*seed);
    return std::nullopt;
}

using Parser = Refusal (*)(Config& config, std::string_view value);

// A flag, a text kept as given, or a value for a parser.
struct Option {
    std::string_view name;
    std::variant<bool Config::*, std::string Config::*, Parser> target;
};

const std::array<Option, 16> OPTIONS = {{
    {"--help", &Config::help},
    {"-h", &Config::help},
    {"--port", &Config::port},
    {"--panels", SetPanels},
    {"--values", AddValueFile},
    {"--set", AddAssignment},
    {"--control", &Config::control},
    {"--trace", &Config::trace},
    {"--baud", SetBaud},
    {"--format", SetLineFormat},
    {"--pace", &Config::pace},
    {"--response-delay", SetResponseDelay},
    {"--fault", AddFault},
    {"--random-faults", SetRandomRate},
    {"--seed", SetSeed},
    {"--pid-file", &Config::pid_file},
}};

const Option* FindOption(std::string_view name) {
    for (const Option& option : OPTIONS) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

bool TakesValue(const Option& option) {
    return !std::holds_alternative<bool Config::*>(option.target);
}

Refusal ApplyOption(Config& config, const Option& option, std::string_view value) {
    if (const auto* flag = std::get_if<bool Config::*>(&option.target)) {
        config.** flag = true;
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string Config::*>(&option.target)) {
        config.** text = value;
        return std::nullopt;
    }
    return std::get<Parser>(option.target)(config, value);
}

Result<std::vector<int>> PanelRange(std::string_view item) {
    const std::size_t dash = item.find('-');
    const Result<int> first = Panel(item.substr(0, dash));
    const Result<int> last = dash == std::string_view::npos ? first : Panel(item.substr(dash + 1));
    if (!first || !last) {
        return Failure{first ? last.error() : first.error()};
    }
    if (*last < *first) {
        return Failure{"bad panel range '" + std::string(item) + "'"};
    }
    std::vector<int> panels;
    for (int panel = *first; panel <= *last; ++panel) {
        panels.push_back(panel);
    }
    return panels;
}

}  // namespace

Result<Config> ParseOptions(const std::vector<std::string_view>& args) {
    Config config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::size_t equals = args[i].find('=');
        const std::string_view name = args[i].substr(0, equals);
        const Option* option = FindOption(name);
        if (option == nullptr) {
            return Failure{"unknown option '" + std::string(args[i]) + "' (see --help)"};
        }
        if (!TakesValue(*option) && equals != std::string_view::npos) {
            return Failure{std::string(name) + " takes no value"};
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = args[i].substr(equals + 1);
        } else if (TakesValue(*option)) {
            if (++i == args.size()) {
                return Failure{std::string(name) + " needs a value"};
            }
            value = args[i];
        }
        if (Refusal refusal = ApplyOption(config, *option, value)) {
            return Failure{*refusal};
        }
    }
    if (!config.help && config.port.empty()) {
        return Failure{"--port is required (see --help)"};
    }
    return config;
}

Result<std::vector<int>> ParsePanelList(std::string_view text) {
    std::vector<int> panels;
    for (const std::string_view item : Split(text, ',')) {
        const Result<std::vector<int>> range = PanelRange(item);
        if (!range) {
            return Failure{"--panels: " + range.error()};
        }
        panels.insert(panels.end(), range->begin(), range->end());
    }
    std::sort(panels.begin(), panels.end());
    panels.erase(std::unique(panels.begin(), panels.end()), panels.end());
    return panels;
}

std::string FormatPanelList(const std::vector<int>& panels) {
    std::string text;
    for (std::size_t i = 0; i < panels.size();) {
        std::size_t end = i;
        while (end + 1 < panels.size() && panels[end + 1] == panels[end] + 1) {
            ++end;
        }
        text += (text.empty() ? "" : ",") + std::to_string(panels[i]);
        if (end > i) {
            text += (end == i + 1 ? "," : "-") + std::to_string(panels[end]);
        }
        i = end + 1;
    }
    return text;
}

Result<Assignment> ParseAssignment(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::size_t equals = text.find('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) {
        return Failure{"--set: want P:FIELD=VALUE, not '" + std::string(text) + "'"};
    }
    const Result<int> panel = Panel(text.substr(0, colon));
    if (!panel) {
        return Failure{"--set: " + panel.error()};
    }
    return Assignment{*panel, std::string(text.substr(colon + 1, equals - colon - 1)),
                      std::string(text.substr(equals + 1))};
}

Result<FaultOrder> ParseFaultOrder(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 4) {
        return Failure{"--fault: want P:KIND[:COUNT[:ARG]], not '" + std::string(text) + "'"};
    }
    const Result<int> panel = Panel(parts[0]);
    const Result<Fault> fault =
        MakeFault(parts[1], parts.size() > 2 ? parts[2] : "", parts.size() > 3 ? parts[3] : "");
    if (!panel || !fault) {
        return Failure{"--fault: " + (panel ? fault.error() : panel.error())};
    }
    return FaultOrder{*panel, *fault};
}

Result<std::vector<Assignment>> ParseValuesText(std::string_view text) {
    std::vector<Assignment> assignments;
    int number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> words = SplitWords(line.substr(0, line.find('\r')));
        if (words.empty()) {
            continue;
        }
        const Result<int> panel = words.size() == 3 ? Panel(words[0]) : Failure{"want: PANEL FIELD VALUE"};
        if (!panel) {
            return Failure{"line " + std::to_string(number) + ": " + panel.error()};
        }
        assignments.push_back({*panel, std::string(words[1]), std::string(words[2]), number});
    }
    return assignments;
}

std::string HelpText() {
    return R"(usage: zorfr-sim --port PORT [options]
Plays compressor control panels on a serial line: answers the driver's commands as the panels do.

  --port PORT            the line: a tty path (Linux) or COMn / \\.\COMn (Windows); required
  --panels LIST          the panels played, e.g. 1,5,12 or 1-3,7 (default 1); others get no answer
  --values FILE          set values from FILE: lines "PANEL FIELD VALUE", # starts a comment
  --set P:FIELD=VALUE    set one value (repeatable; after the --values files)
  --control PORT         a second tty/COM port for control commands; - for standard input/output
  --trace                print every command, reply and fault, one timestamped line each
  --baud N               line speed (default 9600)
  --format DPS           data bits 5-8, parity N/E/O/M/S, stop bits 1/2 (default 8E1)
  --pace                 send replies byte by byte at the line's real speed (start + data + parity + stop
                         bits per character), each byte on its own absolute time: no drift
  --response-delay MS    the panel's think time before the first reply byte (default 0)
  --fault P:KIND[:COUNT[:ARG]]
                         queue a fault for the next COUNT commands to panel P (default 1; always = until
                         cleared); repeatable, applied in the order given
  --random-faults RATE   give each command a fault of a random kind with probability RATE (0-1)
  --seed N               seed for --random-faults (default 1); the same seed repeats the same faults
  --pid-file FILE        write the process id to FILE once the simulator answers; removed on exit
  --help                 this text

Options take their value as the next word or after '='. Default values: running, remote mode, no alarm,
slide valve 90 %; the rest move with the panel number N: p_suction 30+N, amps 80+N, t_suction -(10+N)...

Fields (for --set, --values and the control's set; state shows them all):
)" + FieldHelp() +
           R"(
Fault kinds:
)" + FaultHelp() +
           R"(
Control commands (one per line, LF or CR LF; each answered by one line, OK... or ERR <reason>):
)" + ControlHelp() +
           R"(
Commands: '#', two panel digits, then I, A, PS PD PO PF, TS TD TO TP, DA1-DA4, DS, or R/S with the panel
digits again (start/stop, obeyed only in remote mode; otherwise, or when the digits differ, the answer is N).
Bytes that make no command are dropped up to the next '#'; a partial command is dropped after 200 ms.
Stops on SIGINT/SIGTERM or Ctrl-C. Exit status 0 after a stop, 1 when a port fails, 2 for a bad option.
)";
}

}  // namespace zorfr::sim
