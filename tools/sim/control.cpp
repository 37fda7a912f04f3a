#include "tools/sim/control.h"

#include <array>
#include <span>

#include "tools/sim/fields.h"

namespace zorfr::sim {
namespace {

using Words = std::span<const std::string_view>;

// A Refusal that holds a text is the reason for a no; an empty one means it was done.
std::string Answer(const Refusal& refusal) {
    return refusal ? "ERR " + *refusal : "OK";
}

std::string Ping(Simulator&, int, Words) {
    return "OK";
}

std::string SetValue(Simulator& simulator, int panel, Words words) {
    // The row asks for exactly four words, so both exist: in "set 5 T2 170" they are T2 and 170.
    return Answer(simulator.Set(panel, words[2], words[3]));
}

std::string AddFault(Simulator& simulator, int panel, Words words) {
    const Result<Fault> fault =
        MakeFault(words[2], words.size() > 3 ? words[3] : "", words.size() > 4 ? words[4] : "");
    if (!fault) {
        return "ERR " + fault.error();
    }
    return Answer(simulator.AddFault(panel, *fault));
}

std::string ClearFaults(Simulator& simulator, int panel, Words) {
    return Answer(simulator.ClearFaults(panel));
}

std::string State(Simulator& simulator, int panel, Words) {
    const std::optional<PanelState> state = simulator.Panel(panel);
    if (!state) {
        return "ERR panel " + std::to_string(panel) + " is not played";
    }
    // Only state R shows as running=1; any other gives 0.
    return "OK panel=" + std::to_string(panel) + " running=" + (state->state == 'R' ? "1" : "0") + " " +
           DescribePanel(*state);
}

std::string ShowStats(Simulator& simulator, int, Words) {
    const Stats& s = simulator.stats();
    return "OK commands=" + std::to_string(s.commands) + " replies=" + std::to_string(s.replies) +
           " starts=" + std::to_string(s.starts) + " stops=" + std::to_string(s.stops) +
           " ignored=" + std::to_string(s.ignored) + " faults=" + std::to_string(s.faults) +
           " collisions=" + std::to_string(s.collisions);
}

std::string ShowTap(Simulator& simulator, int, Words) {
    return "OK tap_sent=" + std::to_string(simulator.stats().tap_sent);
}

std::string Last(Simulator& simulator, int panel, Words) {
    const std::string& last = simulator.LastCommand(panel);
    // With no command to show, the answer says none, so that it differs from a bare OK.
    return last.empty() ? "OK none" : "OK " + Escape(last);
}

std::string Reset(Simulator& simulator, int, Words) {
    simulator.ResetStats();
    return "OK";
}

struct ControlCommand {
    std::string_view name;
    bool takes_panel;
    std::size_t min_words;  // the command's name included
    std::size_t max_words;
    // The panel is 0 for commands that take none.
    std::string (*run)(Simulator&, int panel, Words words);
    // The syntax, two or more spaces, then the answer. The usage error cuts at the first double
    // space, so the syntax must use single ones.
    std::string_view usage;
};

const std::array<ControlCommand, 9> COMMANDS = {{
    {"ping", false, 1, 1, Ping, "ping                        OK"},
    {"set", true, 4, 4, SetValue, "set P FIELD VALUE           OK (fields and values as for --set)"},
    {"fault", true, 3, 5, AddFault,
     "fault P KIND [COUNT] [ARG]  OK (COUNT a number or always; KIND may join kinds, late+garbage, ARG\n"
     "                              then theirs, 1500+9); refused when it could never apply"},
    {"clear", true, 2, 2, ClearFaults,
     "clear P                     OK, queued faults dropped (a babble stops)"},
    {"state", true, 2, 2, State, "state P                     OK panel=P running=0|1 FIELD=VALUE..."},
    {"stats", false, 1, 1, ShowStats,
     "stats                       OK commands=N replies=N starts=N stops=N "
     "ignored=N faults=N collisions=N"},
    {"last", true, 2, 2, Last, "last P                      OK <last command for P, escaped> or OK none"},
    {"tap", false, 1, 1, ShowTap, "tap                         OK tap_sent=N (bytes a tap's ports sent: 0 for a listener)"},
    {"reset", false, 1, 1, Reset, "reset                       OK, counters back to zero"},
}};

}  // namespace

std::optional<std::string> RunControlCommand(Simulator& simulator, std::string_view line) {
    const std::vector<std::string_view> words = SplitWords(line);
    if (words.empty()) {
        return std::nullopt;
    }
    for (const ControlCommand& command : COMMANDS) {
        if (command.name != words[0]) {
            continue;
        }
        if (words.size() < command.min_words || words.size() > command.max_words) {
            // "set 5 T2" is a word short and gets "ERR usage: set P FIELD VALUE".
            return "ERR usage: " + std::string(command.usage.substr(0, command.usage.find("  ")));
        }
        int panel = 0;
        if (command.takes_panel) {
            const Result<int> number = ParsePanel(words[1]);
            if (!number) {
                return "ERR " + number.error();
            }
            panel = *number;
        }
        // The words are views into the line, good only as long as the caller keeps it.
        return command.run(simulator, panel, words);
    }
    return "ERR unknown command '" + std::string(words[0]) + "'";
}

std::string ControlHelp() {
    std::string text;
    for (const ControlCommand& command : COMMANDS) {
        text += "  " + std::string(command.usage) + "\n";
    }
    return text;
}

}  // namespace zorfr::sim
