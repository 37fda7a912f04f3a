/*
 * Turns the command line into a Config. Define registers the options with CLI11; each value passes
 * through a small parser that either fills its part of the Config or gives a refusal, which
 * AddOption throws and ParseOptions turns back into a Failure. Rules between options are checked
 * once the whole line is parsed, so the order in which they are given does not matter to them.
 * HelpText uses the same definitions on a Config of its own, so help and parsing cannot list
 * different options. No port or file is opened here: their names are only recorded.
 */
#include "tools/sim/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <functional>

#include "tools/common/cli11_adapter.h"
#include "tools/sim/control.h"
#include "tools/sim/fields.h"
#include "tools/sim/motion.h"
#include "tools/sim/panel_state.h"

namespace zorfr::sim {
namespace {

constexpr std::string_view USAGE = "usage: zorfr-sim --port PORT | --pty [--wine-com N]  [options]\n";

// `option` serves only to begin the error text. Zero is accepted: a delay or a seed may be 0.
Result<int> NonNegative(std::string_view option, std::string_view text) {
    const std::optional<int> number = ParseInt(text);
    if (!number || *number < 0) {
        return Failure{std::string(option) + ": bad number '" + std::string(text) + "'"};
    }
    return *number;
}

// The whole text must be a number, so "0.5x" is refused because parsing stops at the x. The range
// test is written as a negation on purpose: from_chars also reads "nan", which fails both
// comparisons, and `rate < 0 || rate > 1` would let it through.
std::optional<double> ParseRate(std::string_view text) {
    double rate = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, rate);
    if (text.empty() || error != std::errc() || stop != end || !(rate >= 0.0 && rate <= 1.0)) {
        return std::nullopt;
    }
    return rate;
}

using tools::Store;

// Adds at the end, so a repeatable option keeps the order in which its values were given.
template <typename T>
Refusal Append(const Result<T>& result, std::vector<T>& target) {
    if (!result) {
        return result.error();
    }
    target.push_back(*result);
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

// The number is only range-checked here; whether that COM name is already taken shows when the
// link is made.
Refusal SetWineCom(Config& config, std::string_view text) {
    const std::optional<int> number = ParseInt(text);
    if (!number || *number < 1 || *number > 256) {
        return "--wine-com: bad COM number '" + std::string(text) + "' (1-256)";
    }
    config.wine_com = *number;
    return std::nullopt;
}

Refusal SetTap(Config& config, std::string_view text) {
    const Result<TapMode> mode = ParseTapMode(text);
    if (mode) {
        config.tap = *mode;
    }
    return mode ? std::nullopt : Refusal(mode.error());
}

// Stops at 255, one lower than --wine-com, because a split tap also takes the next number: 255
// gives COM255 and COM256.
Refusal SetTapCom(Config& config, std::string_view text) {
    const std::optional<int> number = ParseInt(text);
    if (!number || *number < 1 || *number > 255) {
        return "--tap-com: bad COM number '" + std::string(text) + "' (1-255)";
    }
    config.tap_com = *number;
    return std::nullopt;
}

// MS for every panel, or P:MS for panel P alone (on top of every panel's).
Refusal SetResponseDelay(Config& config, std::string_view text) {
    // "200" has no colon and sets the delay of every panel; "5:200" splits at the colon and sets
    // panel 5's own. Given twice for one panel, the later value replaces the earlier one. The
    // number is checked before the panel, so its error is the one reported when both are bad.
    const std::size_t colon = text.find(':');
    const Result<int> ms =
        NonNegative("--response-delay", colon == std::string_view::npos ? text : text.substr(colon + 1));
    if (!ms) {
        return Refusal(ms.error());
    }
    if (colon == std::string_view::npos) {
        config.response_delay = std::chrono::milliseconds(*ms);
        return std::nullopt;
    }
    const Result<int> panel = ParsePanel(text.substr(0, colon));
    if (!panel) {
        return Refusal("--response-delay: " + panel.error());
    }
    config.panel_delay[*panel] = std::chrono::milliseconds(*ms);
    return std::nullopt;
}

// The field is an optional: a bad rate leaves it empty, which is what the test on the next line
// sees, while a rate of 0 still counts as given.
Refusal SetRandomRate(Config& config, std::string_view text) {
    config.random_rate = ParseRate(text);
    return config.random_rate ? std::nullopt
                              : Refusal("--random-faults: bad rate '" + std::string(text) + "' (0-1)");
}

Refusal SetRandomLate(Config& config, std::string_view text) {
    const Result<LateRange> range = ParseLateRange(text);
    if (range) {
        config.random_late = *range;
    }
    return range ? std::nullopt : Refusal("--random-late: " + range.error());
}

// The seed is read as a signed int and negative numbers are refused, so only the lower half of the
// unsigned range can be given.
Refusal SetSeed(Config& config, std::string_view text) {
    const Result<int> seed = NonNegative("--seed", text);
    if (seed) {
        config.seed = static_cast<std::uint32_t>(*seed);
    }
    return seed ? std::nullopt : Refusal(seed.error());
}

// Append would pass the parser's error on as it is, so the refusal is made here to put the
// option's name in front.
Refusal AddAlarm(Config& config, std::string_view text) {
    const Result<AlarmRule> rule = ParseAlarmRule(text);
    return rule ? Append(rule, config.alarms) : Refusal("--alarm: " + rule.error());
}

using Take = std::function<Refusal(Config&, std::string_view)>;

// An option whose every value goes through `take`, one value a time; its refusal is the error as it stands.
// Given again, a repeatable option adds its value, another takes the last one.
void AddOption(CLI::App& app, Config& config, const std::string& name, const std::string& value,
               bool repeatable, const Take& take, const std::string& help) {
    // The callback keeps a reference to `config` and a copy of `take`, so the Config must outlive
    // the app, while the caller's `take` need not.
    CLI::Option* option = app.add_option_function<std::vector<std::string>>(
        name,
        [&config, take](const std::vector<std::string>& values) {
            for (const std::string& text : values) {
                if (Refusal refusal = take(config, text)) {
                    // Throwing is how the callback reports a bad value to CLI11. Values after the
                    // refused one are not looked at.
                    throw CLI::ValidationError(*refusal);
                }
            }
        },
        help);
    // An option with a vector of values would otherwise go on taking the words that follow it.
    // With this, "--set 5:T2=180 foo" takes one value and leaves foo to CheckExtras.
    option->type_name(value)->option_text(value)->allow_extra_args(false);
    option->multi_option_policy(repeatable ? CLI::MultiOptionPolicy::TakeAll
                                           : CLI::MultiOptionPolicy::TakeLast);
}

// A text kept as given.
Take Text(std::string Config::*member) {
    // The member is chosen when the option is defined, the Config when a value comes. The text is
    // not checked here: a wrong port name shows only when the port is opened.
    return [member](Config& config, std::string_view text) {
        config.*member = std::string(text);
        return Refusal{};
    };
}

// The usage line of our own; CLI11's would not say that one of --port and --pty is needed.
class Formatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App*, std::string) const override { return std::string(USAGE); }
};

// The lists of fields, motions, faults and control commands come from their own help functions.
// The prose between them is written by hand, so the defaults, the 200 ms limit and the exit
// statuses named in it have to be changed along with the code.
std::string Footer() {
    return R"(Options take their value as the next word or after '='. Default values: running, remote mode, no alarm,
slide valve 90 %; the rest move with the panel number N: p_suction 30+N, amps 80+N, t_suction -(10+N)...

Fields (for --set, --values, --alarm and the control's set; state shows them all), by their name or by the
driver's gate name in either case (T2 or t2 = t_discharge; I2-I5 take the panel's letters):
)" + FieldHelp() +
           R"(
A field that holds a number may move instead of holding still (--set 5:T2=ramp:150:180:60s, or in a values
file "5 T2 ramp:150:180:60s"); the motion starts when it is set and is worked out whenever a reply is built:
)" + MotionHelp() +
           R"(
Alarms (--alarm P:FIELD>LIMIT:annPAGE.POSITION, or < for below): while the value is beyond the limit, that
annunciator position shows *** and the panel's alarm state is A (a cutout stays C); otherwise both are as set.
e.g. --alarm 5:T2>170:ann1.3

Fault kinds (--fault P:KIND[:COUNT[:ARG]] or the control's fault P KIND [COUNT] [ARG]; COUNT commands to
panel P, default 1, always = until cleared):
)" + FaultHelp() +
           R"(
Faults queued for a panel apply one after the other; one queued after a fault for always would never apply
and is refused. Kinds joined by + apply to the same commands (--fault 5:late+garbage:2:1500+9; an ARG left
empty takes the default); each may be joined with these, others are refused:
)" + JoinHelp() +
           R"(
The line is one pair shared by all panels: each panel answers its commands in order, each after its own
delay, whatever the others do. Where two panels' replies overlap on the wire (with --pace as sent; without,
at the line's speed from when each starts), the receiver keeps the timing of the character that began
first, reads each of its bits as the AND of both drivers (a space wins), and loses the character that began
inside it; --trace says so ("collision: 03's late reply and 06's reply: ..."), and stats counts them.

Control commands (one per line, LF or CR LF; each answered by one line, OK... or ERR <reason>):
)" + ControlHelp() +
           R"(
Commands: '#', two panel digits, then I, A, PS PD PO PF, TS TD TO TP, DA1-DA4, DS, or R/S with the panel
digits again (start/stop, obeyed only in remote mode; otherwise, or when the digits differ, the answer is N).
Bytes that make no command are dropped up to the next '#'; a partial command is dropped after 200 ms.
Stops on SIGINT/SIGTERM or Ctrl-C. Exit status 0 after a stop, 1 when a port fails, 64 for a bad option.)";
}

// Runs for parsing and again for the help text, so it may only register options; values reach
// `config` during the parse. Flags are bound to their fields directly, with no parser between.
void Define(CLI::App& app, Config& config) {
    app.formatter(std::make_shared<Formatter>());
    // Has to come after the formatter is set, since the width belongs to the formatter object now
    // in place.
    app.get_formatter()->column_width(32);
    app.set_help_flag("-h,--help", "this text");
    // Stray words then stay in the app instead of raising CLI11's own error, and CheckExtras
    // reports them in our words.
    app.allow_extras();
    AddOption(app, config, "--port", "PORT", false, Text(&Config::port),
              "the line: a tty path (Linux) or COMn / \\\\.\\COMn (Windows)");
    app.add_flag("--pty", config.pty,
                 "(Linux) the simulator opens a pty pair of its own, serves the line on it and prints\n"
                 "the path its client opens; clients may come and go, one after the other");
    AddOption(app, config, "--wine-com", "N", false, SetWineCom,
              "with --pty: links the pty as COMN of the Wine prefix ($WINEPREFIX, else ~/.wine)\n"
              "(dosdevices/comN, refused if taken), removed when the simulator ends");
    AddOption(
        app, config, "--panels", "LIST", false,
        [](Config& c, std::string_view text) { return Store(ParsePanelList(text), c.panels); },
        "the panels played, e.g. 1,5,12 or 1-3,7 (default 1); others get no answer");
    // Only the names are collected here, in the order given; the lines inside are parsed by
    // ParseValuesText.
    AddOption(
        app, config, "--values", "FILE", true,
        [](Config& c, std::string_view text) {
            c.value_files.emplace_back(text);
            return Refusal{};
        },
        "set values from FILE: lines \"PANEL FIELD VALUE\", # starts a comment");
    AddOption(
        app, config, "--set", "P:FIELD=VALUE", true,
        [](Config& c, std::string_view text) { return Append(ParseAssignment(text), c.assignments); },
        "set one value, or a motion (repeatable; after the --values files)");
    AddOption(app, config, "--alarm", "P:FIELD>LIMIT:annN.K", true, AddAlarm,
              "an annunciator position and the alarm state that follow a value (repeatable)");
    AddOption(app, config, "--control", "PORT", false, Text(&Config::control),
              "a second tty/COM port for control commands; - for standard input/output");
    app.add_flag("--trace", config.trace, "print every command, reply and fault, one timestamped line each");
    AddOption(app, config, "--baud", "N", false, SetBaud, "line speed (default 9600)");
    AddOption(
        app, config, "--format", "DPS", false,
        [](Config& c, std::string_view text) {
            // SetFormat knows nothing of the command line, so the option's name is put in front
            // here.
            const Refusal refusal = SetFormat(c.line, text);
            return refusal ? Refusal("--format: " + *refusal) : refusal;
        },
        "data bits 5-8, parity N/E/O/M/S, stop bits 1/2 (default 8E1)");
    app.add_flag("--pace", config.pace,
                 "send replies byte by byte at the line's real speed (start + data + parity + stop\n"
                 "bits per character), each byte on its own absolute time: no drift");
    AddOption(app, config, "--response-delay", "[P:]MS", true, SetResponseDelay,
              "the panels' think time before the first reply byte (default 0); P:MS for panel P\n"
              "alone, on top of it (repeat for more panels)");
    AddOption(
        app, config, "--fault", "P:KIND[:COUNT[:ARG]]", true,
        [](Config& c, std::string_view text) { return Append(ParseFaultOrder(text), c.faults); },
        "queue a fault for the next COUNT commands to panel P (default 1; always = until\n"
        "cleared); repeatable, applied in the order given");
    AddOption(app, config, "--random-faults", "RATE", false, SetRandomRate,
              "give each command a fault of a random kind with probability RATE (0-1)");
    AddOption(app, config, "--random-late", "MS|MIN-MAX", false, SetRandomLate,
              "a random late fault's lateness, drawn evenly from MIN-MAX ms (default 1500). A driver\n"
              "gives up after 4 reply timeouts: with -t 200, 100-3000 draws replies within its tries\n"
              "(up to 800 ms) and past them");
    AddOption(app, config, "--seed", "N", false, SetSeed,
              "seed for --random-faults, walks and babble (default 1): the same seed repeats a run");
    AddOption(app, config, "--pid-file", "FILE", false, Text(&Config::pid_file),
              "write the process id to FILE once the simulator answers; removed on exit");
    AddOption(app, config, "--replay", "FILE.pcapng", false, Text(&Config::replay),
              "answer as a recording did (zorfr-cli listen --capture or --capture): each command that\n"
              "is its next one gets the bytes recorded after it, with their delays and pieces; any\n"
              "other gets silence and a --trace line");
    app.add_flag("--loop", config.loop, "with --replay: start the recording over after its last command");
    AddOption(app, config, "--tap", "split|merged", false, SetTap,
              "with --pty: ptys that receive the line's traffic as a tap on its pairs would: split, one\n"
              "for the host's commands and one for the panels' replies; merged, both on one");
    AddOption(app, config, "--tap-com", "N", false, SetTapCom,
              "with --tap: links the tap's ptys as COMN (host side, or merged) and COMN+1 (panel side)\n"
              "of the Wine prefix, as --wine-com does");
    app.footer(Footer());
}

// One line, whatever CLI11 says.
std::string OneLine(std::string text) {
    // CLI11's messages may span lines, while an error is to be reported on a single one.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// "4-7" gives 4, 5, 6, 7. Without a dash, substr takes the whole item and the last panel is the
// first, so "3" gives 3 alone. "5-5" is a range of one, and "7-4" is refused rather than turned
// round. When both ends are bad, the first one's error is reported.
Result<std::vector<int>> PanelRange(std::string_view item) {
    const std::size_t dash = item.find('-');
    const Result<int> first = ParsePanel(item.substr(0, dash));
    const Result<int> last = dash == std::string_view::npos ? first : ParsePanel(item.substr(dash + 1));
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

// CLI11 would name them last first.
Refusal CheckExtras(const std::vector<std::string>& extras) {
    if (extras.empty()) {
        return std::nullopt;
    }
    // Only the first stray word is named: "--bogus x" gives "unknown option '--bogus' (see
    // --help)".
    const std::string& first = extras.front();
    return (first.starts_with('-') ? "unknown option '" : "unexpected argument '") + first + "' (see --help)";
}

// Reports the first rule broken, in this order. Once it passes, exactly one of port and pty is
// set, which OpenLine depends on, and taps and Wine links occur only together with a pty.
Refusal CheckLine(const Config& config) {
    if (config.pty && !config.port.empty()) {
        return "--port and --pty exclude each other: the line is one or the other (see --help)";
    }
    if (config.wine_com && !config.pty) {
        return "--wine-com needs --pty (see --help)";
    }
    if (config.port.empty() && !config.pty) {
        return "--port or --pty is required (see --help)";
    }
    if (config.loop && config.replay.empty()) {
        return "--loop needs --replay (see --help)";
    }
    if (config.tap != TapMode::NONE && !config.pty) {
        return "--tap needs --pty (see --help)";
    }
    if (config.tap_com && config.tap == TapMode::NONE) {
        return "--tap-com needs --tap (see --help)";
    }
    // Asks whether a rate was given, not how high it is, so --random-faults 0 satisfies it.
    if (config.random_late && !config.random_rate) {
        return "--random-late needs --random-faults (see --help)";
    }
    return std::nullopt;
}

}  // namespace

Result<std::vector<int>> ParsePanelList(std::string_view text) {
    std::vector<int> panels;
    for (const std::string_view item : Split(text, ',')) {
        const Result<std::vector<int>> range = PanelRange(item);
        if (!range) {
            return Failure{"--panels: " + range.error()};
        }
        panels.insert(panels.end(), range->begin(), range->end());
    }
    // Items may overlap or come in any order: "7,1-3,2" is collected as 7, 1, 2, 3, 2 and ends as
    // 1, 2, 3, 7. Sorting has to come first, because unique removes only neighbouring duplicates.
    std::sort(panels.begin(), panels.end());
    panels.erase(std::unique(panels.begin(), panels.end()), panels.end());
    return panels;
}

// Expects ascending panels without duplicates, as ParsePanelList gives them; otherwise runs are
// not recognised. Panels 1, 2, 3, 5, 6, 9 become "1-3,5,6,9": a run of three or more gets a dash,
// a pair a comma. An empty list gives an empty text.
std::string FormatPanelList(const std::vector<int>& panels) {
    std::string text;
    for (std::size_t i = 0; i < panels.size();) {
        // Moves `end` to the last panel of the run that starts at `i`; for a panel on its own it
        // stays at `i`.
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

// Splits at the first colon and the first equals sign, so a value may hold more colons:
// "5:T2=ramp:150:180:60s" gives panel 5, field "T2" and value "ramp:150:180:60s". An equals sign
// before the colon is refused. Field and value are kept as text, unchecked, so an unknown field is
// not noticed here.
Result<Assignment> ParseAssignment(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::size_t equals = text.find('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) {
        return Failure{"--set: want P:FIELD=VALUE, not '" + std::string(text) + "'"};
    }
    const Result<int> panel = ParsePanel(text.substr(0, colon));
    if (!panel) {
        return Failure{"--set: " + panel.error()};
    }
    return Assignment{*panel, std::string(text.substr(colon + 1, equals - colon - 1)),
                      std::string(text.substr(equals + 1))};
}

// "5:late+garbage:2:1500+9" splits into panel 5, the joined kinds, count 2 and the joined
// arguments. A count or argument left out reaches MakeFault as empty text. When both panel and
// fault are bad, the panel's error is the one reported.
Result<FaultOrder> ParseFaultOrder(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 4) {
        return Failure{"--fault: want P:KIND[:COUNT[:ARG]], not '" + std::string(text) + "'"};
    }
    const Result<int> panel = ParsePanel(parts[0]);
    const Result<Fault> fault =
        MakeFault(parts[1], parts.size() > 2 ? parts[2] : "", parts.size() > 3 ? parts[3] : "");
    if (!panel || !fault) {
        return Failure{"--fault: " + (panel ? fault.error() : panel.error())};
    }
    return FaultOrder{*panel, *fault};
}

// Stops at the first bad line, so the caller gets either every assignment or one error.
Result<std::vector<Assignment>> ParseValuesText(std::string_view text) {
    std::vector<Assignment> assignments;
    int number = 0;
    for (std::string_view line : Split(text, '\n')) {
        ++number;
        // Everything from the # on goes first, then a CR from a file with CR LF line ends. When
        // either is absent, find gives npos and substr keeps the whole line. A value therefore
        // cannot contain a #.
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> words = SplitWords(line.substr(0, line.find('\r')));
        // Blank and comment-only lines are skipped after being counted, so the number in an error
        // is the one an editor shows.
        if (words.empty()) {
            continue;
        }
        const Result<int> panel =
            words.size() == 3 ? ParsePanel(words[0]) : Failure{"want: PANEL FIELD VALUE"};
        if (!panel) {
            return Failure{"line " + std::to_string(number) + ": " + panel.error()};
        }
        // The line number travels with the assignment, because field and value have not been
        // checked yet.
        assignments.push_back({*panel, std::string(words[1]), std::string(words[2]), number});
    }
    return assignments;
}

// Parses, then checks for stray words, then checks the rules between options; the first problem
// becomes the Failure.
Result<Config> ParseOptions(const std::vector<std::string_view>& args) {
    Config config;
    CLI::App app(
        "Plays compressor control panels on a serial line: answers the driver's commands as the panels do.",
        "zorfr-sim");
    Define(app, config);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so its handler has to come first, or --help would be
        // reported as a mistake. Returning here also skips CheckLine, so --help works without
        // --port or --pty.
        config.help = true;
        return config;
    } catch (const CLI::ParseError& error) {
        return Failure{OneLine(error.what()) + " (see --help)"};
    }
    // Stray words are checked first: with "--prot COM3" the user is told of the unknown option,
    // not that --port is missing.
    if (Refusal refusal = CheckExtras(app.remaining()); refusal || (refusal = CheckLine(config))) {
        return Failure{*refusal};
    }
    return config;
}

std::string HelpText() {
    // Nothing is parsed into this Config; it exists because Define binds the options to one, and
    // it is declared first so that it outlives the app.
    Config config;
    CLI::App app(
        "Plays compressor control panels on a serial line: answers the driver's commands as the panels do.",
        "zorfr-sim");
    Define(app, config);
    return app.help();
}

}  // namespace zorfr::sim
