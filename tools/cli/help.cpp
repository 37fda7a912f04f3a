/*
 * Puts together the text for help and version requests. HelpOrVersion decides which text is
 * wanted, if any; HelpText looks the command up in COMMAND_HELP and builds its own page or, when
 * it has no entry, the tool's page. The same table feeds the command list on the tool's page, and
 * the gate list comes from GateKinds, so both follow their tables. Nothing here prints or keeps
 * state: the text goes back to the caller.
 */
#include "tools/cli/help.h"

#include <algorithm>
#include <array>
#include <vector>

#include "tools/cli/gates.h"

namespace zorfr::cli {
namespace {

// The views refer to string literals, so the table owns no text. The synopsis serves both the
// usage line of the command's page and the tool's list.
struct CommandHelp {
    Command command;
    std::string_view synopsis;  // after "zorfr-cli "
    std::string_view summary;   // one line, for the tool's list
    // Must end with a line break: HelpText adds just one more, for the blank line before the line
    // options.
    std::string_view details;   // the command's own help
};

// The tool's list shows the commands in this order. The 8 must grow with a new entry, or the table
// does not compile; a size too large would add an entry with empty texts, which the list would
// print as a blank row.
constexpr std::array<CommandHelp, 8> COMMAND_HELP = {{
    {Command::INFO, "info", "the driver's banner, device type and default line settings",
     "Asks the driver who it is (no port needed): its banner, the device type it serves and the line\n"
     "settings it uses by default. The banner's box drawing is shown in the console's code page 437, or\n"
     "converted to UTF-8 when the output is not a console.\n"},
    {Command::READ, "read GATE...", "read gates once, e.g. read 05I1 05I3 05P1 05T2 05A1",
     "Reads each gate once, in order, and shows its value with what it means. The driver checks every\n"
     "address before the port is opened; an address it refuses is a usage error (status 64).\n"
     "The status is the worst of the reads: 0 all read, 1 one was rejected, 2 a panel did not answer.\n"
     "A panel that does not answer costs four reply timeouts (-t) per gate.\n\n"
     "Example:\n  zorfr-cli -p COM3 read 05I1 05I3 05P1 05T1 05A1\n"},
    {Command::SETPOINTS, "setpoints PANEL", "the nine adjustable set points of a panel (01-99)",
     "Reads the set-point block NNS1 of panel PANEL (5 or 05) in one exchange: nine values, in the\n"
     "driver's order. A value the reply does not hold is shown as '?'.\n\n"
     "Example:\n  zorfr-cli -p COM3 setpoints 05\n"},
    {Command::START, "start PANEL", "start the compressor at PANEL (asks first)",
     "Sends the start command to the compressor at panel PANEL (writes 1 to gate NNR). This moves\n"
     "machinery: at a console it asks first; without a console it refuses unless --yes is given.\n"
     "The panel obeys only in remote mode; otherwise it refuses and the status is 1.\n\n"
     "Options:\n  -y, --yes              send without asking\n\n"
     "Example:\n  zorfr-cli -p COM3 start 05\n"},
    {Command::STOP, "stop PANEL", "stop the compressor at PANEL (asks first)",
     "Sends the stop command to the compressor at panel PANEL (writes 0 to gate NNR). At a console it\n"
     "asks first; without a console it refuses unless --yes is given. The panel obeys only in remote\n"
     "mode; otherwise it refuses and the status is 1.\n\n"
     "Options:\n  -y, --yes              send without asking\n\n"
     "Example:\n  zorfr-cli -p COM3 --yes stop 05\n"},
    {Command::POLL, "poll GATE... [-i MS] [-c N]", "read gates again and again, with a timestamp per round",
     "Reads the gates round after round. On a console the table is redrawn in place, with counts of good\n"
     "and failed reads and the driver's latest message; otherwise one line per round (with --json, one\n"
     "document per round). Ctrl-C ends it cleanly and closes the port. The status is the worst of all\n"
     "rounds.\n\n"
     "Options:\n"
     "  -i, --interval MS      pause between rounds (default 1000; 0 for none)\n"
     "  -c, --count N          stop after N rounds (default: until Ctrl-C)\n\n"
     "Example:\n  zorfr-cli -p COM3 poll 05I1 05I3 05P1 05T2 -i 500\n"},
    {Command::SCAN, "scan [--from N] [--to M]", "which panels answer (a full scan is long work)",
     "Reads gate NNI1 of every panel number from N to M (default 01-99) and lists the panels that\n"
     "answer. A silent panel costs four reply timeouts, so scan waits 150 ms for each reply unless -t\n"
     "says otherwise: about 0.6 s per silent panel, a minute for a full 01-99 scan of an empty line.\n"
     "Scan a small range when you can. A progress bar shows on a console; Ctrl-C stops early.\n"
     "The status is 0 when a panel answers, 2 when none does. The driver's messages about silent\n"
     "panels are hidden unless -v.\n\n"
     "Options:\n"
     "  --from N               first panel number (default 1)\n"
     "  --to M                 last panel number (default 99)\n\n"
     "Example:\n  zorfr-cli -p COM3 scan --from 1 --to 12\n"},
    {Command::HELP, "help [COMMAND]", "this text, or a command's",
     "Shows the help of the tool or of COMMAND.\n"},
}};

// Shown on the tool's page and on the page of every command in the table, even info, which needs
// no port. The backslashes are escaped: the second port form prints as \\.\COM12.
constexpr std::string_view LINE_OPTIONS =
    "Line options (defaults: the driver's own, 9600 8E1, read with the info request):\n"
    "  -p, --port PORT        COM1, COM12 or \\\\.\\COM12 (default: $ZORFR_PORT)\n"
    "  -b, --baud N           110 300 600 1200 2400 4800 9600 14400 19200 38400 57600\n"
    "  -d, --data-bits N      5-8\n"
    "  -P, --parity NAME      none|odd|even|mark|space\n"
    "  -s, --stop-bits N      1|1.5|2\n"
    "  -t, --timeout MS       reply timeout, 10-60000 ms in steps of 10 (default 1000, scan 150);\n"
    "                         a panel that does not answer costs four of them\n";

// A command's page leaves these out, so an option of one command belongs in its details, as -y
// does for start.
constexpr std::string_view OTHER_OPTIONS =
    "Other options:\n"
    "  --driver PATH          the zorfr.dll to load (default: the one next to zorfr-cli.exe)\n"
    "  --json                 one JSON document per command (per round for poll) on standard output\n"
    "  -q, --quiet            hide the driver's log messages (shown on standard error as 'driver: ...')\n"
    "  -v, --verbose          show all of them, also those scan hides\n"
    "  -h, --help             this text; 'zorfr-cli COMMAND --help' for a command\n"
    "  -V, --version          the tool's version\n"
    "Options go before or after the command, with their value as the next word, after '=' (long ones)\n"
    "or joined to a short one (-pCOM3).\n";

constexpr std::string_view EXIT_STATUS =
    "Exit status: 0 done; 1 rejected (by the driver or the panel, or not confirmed); 2 failed (no answer,\n"
    "the port or the driver); for several gates the worst; 64 bad usage (one line on standard error).\n";

// The first match wins. Null means the command has no entry, which HelpText answers with the
// tool's page.
const CommandHelp* Find(Command command) {
    for (const CommandHelp& help : COMMAND_HELP) {
        if (help.command == command) {
            return &help;
        }
    }
    return nullptr;
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    // At least one space follows the text, so a long one pushes its neighbour right instead of
    // touching it: with width 29, 27 characters become 29, but 30 become 31. The width counts
    // bytes, not columns on screen.
    padded.resize(std::max(padded.size() + 1, width), ' ');
    return padded;
}

std::string GateList() {
    std::string text =
        "Gates: two panel digits, a type and an index, as the host writes them (05T2 is panel 05,\n"
        "temperature 2):\n";
    const std::vector<GateKind>& kinds = GateKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const GateKind& kind = kinds[i];
        const std::string unit = kind.unit.empty() ? "" : " (" + std::string(kind.unit) + ")";
        // The type letter has to become a string first: "NN" plus a char would be pointer
        // arithmetic. Type T with index 2 gives "NNT2 " before the name.
        const std::string entry = "NN" + std::string(1, kind.type) + std::to_string(kind.index) + " " +
                                  std::string(kind.name) + unit;
        // Two entries share a row: an even index starts it with the left column, an odd one ends
        // it with a line break. The last line of the list is spaced by hand to the same 44, so a
        // new width must be carried over there.
        text += i % 2 == 0 ? "  " + Padded(entry, 44) : entry + "\n";
    }
    return text + "  NNS1 the set-point block (setpoints)        NNR  start/stop (start, stop)\n";
}

std::string ToolHelp() {
    std::string text =
        "usage: zorfr-cli [options] COMMAND [ARGS...]\n"
        "Talks to compressor control panels on a serial line through zorfr.dll, loaded and called exactly "
        "as\n"
        "the host does: what works here works in the host.\n\nCommands:\n";
    for (const CommandHelp& help : COMMAND_HELP) {
        text += "  " + Padded(help.synopsis, 29) + std::string(help.summary) + "\n";
    }
    text += "\n" + std::string(LINE_OPTIONS) + "\n" + std::string(OTHER_OPTIONS) + "\n" + GateList() + "\n";
    return text + std::string(EXIT_STATUS);
}

}  // namespace

std::string HelpText(Command command) {
    const CommandHelp* help = Find(command);
    if (help == nullptr) {
        return ToolHelp();
    }
    // Each section ends its own last line, so the single line break added between two of them
    // shows as a blank line.
    return "usage: zorfr-cli [options] " + std::string(help->synopsis) + "\n" + std::string(help->details) +
           "\n" + std::string(LINE_OPTIONS) + "\n" + std::string(EXIT_STATUS);
}

std::string VersionText() {
    return "zorfr-cli " + std::string(CLI_VERSION) + "\n";
}

// The order of the tests is the precedence: --help beats everything, then the help command, then
// --version. So "poll --help" and "help poll" give the same page, one through command and the
// other through help_topic, and "poll --help --version" still gives help. With nullopt neither was
// asked for.
std::optional<std::string> HelpOrVersion(const Options& options) {
    if (options.help) {
        return HelpText(options.command);
    }
    if (options.command == Command::HELP) {
        return HelpText(options.help_topic);
    }
    if (options.version) {
        return VersionText();
    }
    return std::nullopt;
}

}  // namespace zorfr::cli
