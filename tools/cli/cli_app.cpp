/*
 * Defines a command-line parser with CLI11: a constant table describes the commands, and BuildApp
 * turns it, the setting keys and the tool-wide options into one app. While parsing, callbacks and
 * bound flags write through references into Options and LineParts, so both must outlive the app.
 * Each command's own options are defined on its subcommand and then mirrored on the tool, so the
 * tool's options have to be in place before the commands are added. The lookups by name and by
 * enum walk the same table, so a new entry reaches them and the parser together.
 */
#include "tools/cli/cli_app.h"

#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

// One hour, the upper end of the range for --period; the lower end there is 0, which the help
// gives as back to back.
constexpr int32_t LONGEST_PERIOD_MS = 3600000;
constexpr int32_t LONGEST_HORIZON_MS = 3600000;
// Below the int32_t maximum of 2147483647, so a count in this range needs no wider type.
constexpr int32_t MOST_ROUNDS = 1000000000;

// Makes the callback for an option that names a file. It keeps a reference to target, which must
// live as long as the app. The value is stored before it is judged, so an empty name overwrites
// the target and is then refused; a Refusal without text means the value was accepted.
Taker TakeFileName(std::string& target) {
    return [&target](std::string_view what, const std::string& value) {
        target = value;
        return value.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
    };
}

// Shared by start and stop, so both have the same shape of -y and one copy on the tool can serve
// either. Disabling the override makes CLI11 reject a form such as --yes=false, so the flag can
// only turn the consent on.
void DefineWriteOptions(CLI::App& command, Options& options) {
    command.add_flag("-y,--yes", options.panel.yes, "send without asking")->disable_flag_override();
}

// The callbacks hold a reference to options and write into options.poll; an option that is not
// given leaves its field at the value it had before parsing.
void DefinePollOptions(CLI::App& command, Options& options) {
    // -i was always read as "every MS" (the table said so): it names the period now, as users took it.
    AddValue(command, "-i,--period,--interval", "MS",
             "start a round every MS (default 1000; 0: back to back); a round\n"
             "that runs past the next one's start is counted as overrun, and the\n"
             "next starts on the period after it (no catching up)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 0, LONGEST_PERIOD_MS), options.poll.period_ms);
             });
    // The lowest count is 1: a poll without end is asked for by leaving the option out, not by
    // giving 0.
    AddValue(command, "-c,--count", "N", "stop after N rounds (default: until Ctrl-C)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 1, MOST_ROUNDS), options.poll.count);
             });
    // The '-' for standard output is stored like any other name, so the code that opens the log
    // has to recognise it.
    AddValue(command, "--csv", "FILE",
             "log each round as a CSV row (time, then each gate's value and\n"
             "status), written through every round; '-' for standard output",
             TakeFileName(options.poll.csv));
    AddValue(command, "--plot", "FILE.svg",
             "when the poll ends, draw the trend of each quantity and state\n"
             "polled into FILE.svg (opens in a browser)",
             TakeFileName(options.poll.plot));
}

// Each end is checked on its own against the panel range, since --to may be typed before --from.
// The defaults 1 and 99 in the help are plain text and must be changed by hand if the constants
// change.
void DefineScanOptions(CLI::App& command, Options& options) {
    AddValue(command, "--from", "N", "first panel number (default 1)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, FIRST_PANEL, LAST_PANEL), options.scan.from);
             });
    AddValue(command, "--to", "M", "last panel number (default 99)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, FIRST_PANEL, LAST_PANEL), options.scan.to);
             });
}

// Gives a table entry without options something to call, so AddCommands can call define for every
// entry without a null test.
void DefineNoOptions(CLI::App&, Options&) {}

// The order here is the order in which the subcommands are added to the app. The vector is const
// and never resized, so the pointers that FindCommand returns into it stay valid while the program
// runs. Where two commands share an option, as start and stop do, the earlier entry supplies the
// copy on the tool.
const std::vector<CommandInfo> COMMANDS = {
    {Command::INFO, "info", Arity::NONE, false, "the driver's banner, device type and default line settings",
     "Asks the driver who it is (no port needed): its banner, the device type it serves and the line\n"
     "settings it uses by default. The banner's box drawing is shown in the console's code page 437, or\n"
     "converted to UTF-8 when the output is not a console.\n",
     DefineNoOptions},
    {Command::CONFIG, "config", Arity::NONE, false, "the settings in force and where each comes from",
     "Shows the port, the line settings, the reply timeout and poll's gates as a command would use them,\n"
     "and where each comes from: the command line, $ZORFR_PORT, --config FILE, zorfr-cli.ini beside\n"
     "zorfr-cli.exe, the driver's defaults or the tool's. Each one overrides those after it. The reply\n"
     "timeout is the driver's, in ticks of 10 ms; poll's gates are checked as poll checks them, so a\n"
     "gate poll would refuse is refused here too. Opens no port.\n\n"
     "Example:\n  zorfr-cli --config hall2.ini config\n",
     DefineNoOptions},
    {Command::READ, "read", Arity::GATES, true, "read gates once, e.g. read 05I1 05I3 05P1 05T2 05A1",
     "Reads each gate once, in order, and shows its value with what it means. The driver checks every\n"
     "address before the port is opened; an address it refuses is a usage error (status 64).\n"
     "The status is the worst of the reads: 0 all read, 1 one was rejected, 2 a panel did not answer\n"
     "or a reading is suspect (the driver took a reply no panel sends: the reason is shown).\n"
     "A panel that does not answer costs four reply timeouts (-t) per gate. --trace shows the traffic.\n\n"
     "Example:\n  zorfr-cli -p COM3 read 05I1 05I3 05P1 05T1 05A1\n",
     DefineNoOptions},
    {Command::SETPOINTS, "setpoints", Arity::PANEL, true, "the nine adjustable set points of a panel (01-99)",
     "Reads the set-point block NNS1 of panel PANEL (5 or 05) in one exchange: nine values, in the\n"
     "driver's order. A value the reply does not hold is shown as '?'; when the reply is suspect, each\n"
     "value is marked suspect beside it.\n\n"
     "Example:\n  zorfr-cli -p COM3 setpoints 05\n",
     DefineNoOptions},
    {Command::START, "start", Arity::PANEL, true, "start the compressor at PANEL (asks first)",
     "Sends the start command to the compressor at panel PANEL (writes 1 to gate NNR). This moves\n"
     "machinery: at a console it asks first; without a console it refuses unless --yes is given.\n"
     "The panel obeys only in remote mode; otherwise it refuses and the status is 1. Without a clean\n"
     "answer (none, cut short, late, not a panel's) the panel may have obeyed: the compressor state\n"
     "(NNI3) is read once the line is quiet, and shown.\n\n"
     "Example:\n  zorfr-cli -p COM3 start 05\n",
     DefineWriteOptions},
    {Command::STOP, "stop", Arity::PANEL, true, "stop the compressor at PANEL (asks first)",
     "Sends the stop command to the compressor at panel PANEL (writes 0 to gate NNR). At a console it\n"
     "asks first; without a console it refuses unless --yes is given. The panel obeys only in remote\n"
     "mode; otherwise it refuses and the status is 1.\n\n"
     "Example:\n  zorfr-cli -p COM3 --yes stop 05\n",
     DefineWriteOptions},
    {Command::POLL, "poll", Arity::GATES_OR_SETTING, true,
     "read gates again and again, with a timestamp per round",
     "Reads the gates round after round; without GATEs, those of the config file's [poll] gates.\n"
     "A round starts every period, whatever the rounds cost; one that runs past the next one's start\n"
     "is counted and said, and the next starts on the period after it.\n"
     "On a console the table is redrawn in place, within the window, with a sparkline of each gate\n"
     "and the range it spans, the last good value kept (stale, with its age) while reads fail, counts\n"
     "of good and failed reads and the driver's latest message; otherwise one line per round (with\n"
     "--json, one document per round). --csv logs every round as it goes; --plot draws the trend when\n"
     "the poll ends, rounds not read marked. Ctrl-C ends it cleanly and closes the port. The status\n"
     "is the worst of all rounds.\n\n"
     "Example:\n  zorfr-cli -p COM3 poll 05I1 05I3 05P1 05T2 --period 500 --csv log.csv --plot trend.svg\n",
     DefinePollOptions},
    {Command::SCAN, "scan", Arity::NONE, true, "which panels answer (a full scan is long work)",
     "Reads gate NNI1 of every panel number from N to M (default 01-99) and lists the panels that\n"
     "answer: twice, well-formed, the second time while no reply was owed on the line, so a late reply\n"
     "is never taken for another number's. A panel that answers only late is listed with the timeout to\n"
     "set. Before a panel is counted, replies still owed to silent panels are waited for (--late-horizon).\n"
     "A silent panel costs four reply timeouts, so scan waits 150 ms for each reply unless a\n"
     "timeout is set: about 0.6 s per silent panel, a minute for a full 01-99 scan of an empty line.\n"
     "Scan a small range when you can. A progress bar shows on a console; Ctrl-C stops early.\n"
     "The status is 0 when a panel answers, 2 when none does. The driver's messages about silent\n"
     "panels are hidden unless -v.\n\n"
     "Example:\n  zorfr-cli -p COM3 scan --from 1 --to 12\n",
     DefineScanOptions},
    {Command::DOCTOR, "doctor", Arity::PANEL, true, "what is wrong with the line to PANEL, step by step",
     "Examines the line itself, opening the port on its own (not through the driver): whether the port\n"
     "opens and why not, bytes that arrive unasked (noise, another master, a talking device), the\n"
     "command's own bytes coming back (a 2-wire converter with echo on), the panel's answer to #NNI\n"
     "(none, short, late against the timeout, junk before it, a wrong terminator) and the line errors the\n"
     "port reports (framing, parity, overrun: the usual sign of a wrong baud rate or parity). It asks\n"
     "ten times, so a fault that comes and goes shows (\"intermittent: 2 of 10 answers faulted\").\n"
     "Each step says what it found and what to do; the verdict comes last. The status is 0 when the\n"
     "line is healthy, 2 otherwise. It takes some seconds: a late reply is waited for up to 3 reply\n"
     "timeouts, and at least the late horizon (--late-horizon).\n\n"
     "Example:\n  zorfr-cli -p COM3 doctor 05\n",
     DefineNoOptions},
    {Command::HELP, "help", Arity::TOPIC, false, "this text, or a command's",
     "Shows the help of the tool or of COMMAND.\n", DefineNoOptions},
};

void AddSettingOptions(CLI::App& app, LineParts& parts) {
    for (const SettingKey& key : SettingKeys()) {
        // A key without option text gets no option on the command line.
        if (key.option.empty()) {
            continue;
        }
        // Built from the key, not from the option text, which may list several spellings.
        // Whichever spelling the user typed, the setting is handed on under this one name, and the
        // same name is recorded as its source.
        const std::string name = "--" + std::string(key.key);
        // The key and the name are captured by copy because the callback runs during parsing, long
        // after this loop's variables are gone; only parts is held by reference. The value goes to
        // parts.command_line tagged as COMMAND_LINE, which keeps it apart from settings of other
        // sources.
        AddValue(app, std::string(key.option), key.label, key.help,
                 [&parts, key, name](std::string_view, const std::string& value) {
                     return TakeSetting(parts.command_line, key.key, name, {value},
                                        {Source::COMMAND_LINE, "", 0, name});
                 })
            ->group(std::string(LINE_GROUP));
    }
}

void AddOtherOptions(CLI::App& app, Options& options, LineParts& parts) {
    const std::string group(OTHER_GROUP);
    AddValue(app, "--config", "FILE", "settings from FILE, over those of zorfr-cli.ini",
             [&parts](std::string_view, const std::string& value) {
                 // The name is only recorded here; this callback opens no file and reads no
                 // settings.
                 parts.config_file = value;
                 return Refusal();
             })
        ->group(group);
    AddValue(app, "--driver", "PATH", "the zorfr.dll to load (default: the one next to zorfr-cli.exe)",
             [&options](std::string_view what, const std::string& value) {
                 options.driver = value;
                 return value.empty() ? Refusal(std::string(what) + " needs a path") : Refusal();
             })
        ->group(group);
    // By the rule in the help, a reply timeout of 150 ms gives 4 * 150 + 1000 = 1600, raised to
    // 2000, while 500 ms gives 3000. The lowest value that can be given is 1, so the default is
    // had by leaving the option out.
    AddValue(app, "--late-horizon", "MS",
             "wait for a reply owed, and suspect what comes of being it, until MS\n"
             "after its command (default: four reply timeouts and a second, at\n"
             "least 2000; it grows to 1.5 times the latest reply seen)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 1, LONGEST_HORIZON_MS), options.late_horizon_ms);
             })
        ->group(group);
    app.add_flag("--trace", options.trace.on,
                 "the driver's line traffic on standard error: every purge, command and reply, timed")
        ->disable_flag_override()
        ->group(group);
    AddValue(app, "--trace-file", "FILE", "the same trace into FILE",
             [&options](std::string_view what, const std::string& value) {
                 // Sets both fields at once, so --trace-file alone also turns the trace on. With
                 // --trace given as well the order does not matter: that flag sets only the switch
                 // and leaves the file name.
                 options.trace = {true, value};
                 return value.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
             })
        ->group(group);
    app.add_flag("--json", options.output.json,
                 "one JSON document per command (per round for poll) on standard output")
        ->disable_flag_override()
        ->group(group);
    // Quiet and verbose are separate switches and the parser accepts both together; which one wins
    // is left to the code that reads them.
    app.add_flag("-q,--quiet", options.output.quiet,
                 "hide the driver's log messages (shown on standard error as 'driver: ...')")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("-v,--verbose", options.output.verbose,
                 "show all of them: also its success messages and those scan hides")
        ->disable_flag_override()
        ->group(group);
    // An ordinary flag instead of CLI11's built-in help, which would end the parse by throwing.
    // Here parsing goes on and options.help is set, so the command's name is known too when the
    // help is shown.
    app.add_flag("-h,--help", options.help, "this text; 'zorfr-cli COMMAND --help' for a command")
        ->disable_flag_override()
        ->group(group);
    app.add_flag("-V,--version", options.version, "the tool's version")
        ->disable_flag_override()
        ->group(group);
}

// All commands bind their arguments to the same parts.words, which works because at most one
// subcommand is parsed. The vector takes any number of words, so "start 05 06" arrives as two; how
// many a command accepts has to be checked after parsing. That is also why the two gate arities
// are alike here.
void AddArguments(CLI::App& command, Arity arity, LineParts& parts) {
    switch (arity) {
        case Arity::NONE:
            break;
        case Arity::GATES:
        case Arity::GATES_OR_SETTING:
            command.add_option("GATE", parts.words, "gate addresses, e.g. 05I1");
            break;
        case Arity::PANEL:
            command.add_option("PANEL", parts.words, "panel number, 1-99");
            break;
        case Arity::TOPIC:
            command.add_option("COMMAND", parts.words, "a command");
            break;
    }
}

// A copy on the tool of an option of a command, so it may come before the command's name; the parser
// hands what it collects to the command's own option (see command_line.cpp).
void AddCopy(CLI::App& app, const CLI::Option& option) {
    // All the names in one string, such as "-i,--period,--interval", so the copy answers to each
    // spelling.
    const std::string names = option.get_name(false, true);
    // Only the first long name is looked up. Two commands that share just a short name would pass
    // this test, and CLI11 would then throw when the second copy is added.
    if (app.get_option_no_throw(option.get_name()) != nullptr) {
        return;  // the same option of another command (start, stop)
    }
    // The copy must be of the same kind as its original. In "--yes stop 05" a copy that took a
    // value would swallow "stop", and in "--csv log.csv poll" a flag would leave log.csv behind as
    // a stray word. Neither kind is bound to a variable: the copy only collects.
    CLI::Option* copy = IsFlag(option) ? app.add_flag(names)->disable_flag_override() : app.add_option(names);
    copy->group(std::string(BEFORE_GROUP));
}

void AddCommands(CLI::App& app, Options& options, LineParts& parts) {
    for (const CommandInfo& info : COMMANDS) {
        CLI::App* command = app.add_subcommand(std::string(info.name), std::string(info.summary));
        // An option the command does not know is passed up to the tool, so "read 05I1 --trace"
        // works as well as "--trace read 05I1".
        command->fallthrough();
        // Unknown words are kept by CLI11 instead of raising an error, so the caller must look at
        // what remains after the parse.
        command->allow_extras();
        // Without a help flag of its own, the command lets --help fall through to the tool's flag,
        // so "poll --help" and "--help poll" set the same field.
        command->set_help_flag();
        AddArguments(*command, info.arity, parts);
        // Has to come before the loop below, which copies the options this call has just defined.
        info.define(*command, options);
        // The filter keeps options with a long or short name and so leaves out the positional
        // arguments, which have neither and belong only after the command's name.
        for (const CLI::Option* option : command->get_options(
                 [](const CLI::Option* o) { return !o->get_lnames().empty() || !o->get_snames().empty(); })) {
            AddCopy(app, *option);
        }
    }
}

}  // namespace

const std::vector<CommandInfo>& CommandTable() {
    return COMMANDS;
}

// The match is exact and case-sensitive, so "Read" finds nothing. The result is null for an
// unknown name and must be tested before use.
const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& info : COMMANDS) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

// Null when the table has no entry for the value.
const CommandInfo* FindCommand(Command command) {
    for (const CommandInfo& info : COMMANDS) {
        if (info.command == command) {
            return &info;
        }
    }
    return nullptr;
}

std::unique_ptr<CLI::App> BuildApp(Options& options, LineParts& parts) {
    auto app = std::make_unique<CLI::App>(
        "Talks to compressor control panels on a serial line through zorfr.dll, loaded and called\n"
        "exactly as the host does: what works here works in the host.",
        "zorfr-cli");
    // Removes the built-in -h,--help. This must happen before AddOtherOptions, since CLI11 throws
    // when a name is added twice.
    app->set_help_flag();
    app->allow_extras();
    // One command: a command's name after it is an argument ("help start", a gate "start").
    app->require_subcommand(0, 1);
    // Settings and other options go in before the commands because AddCopy looks for names the
    // tool already has. In the opposite order a clash would surface as an exception instead of a
    // skipped copy.
    AddSettingOptions(*app, parts);
    AddOtherOptions(*app, options, parts);
    AddCommands(*app, options, parts);
    return app;
}

}  // namespace zorfr::cli
