// poll: the same gates round after round on a period, until the count is done or Ctrl-C; every round goes
// to the screen and to the CSV log, and the trend is drawn when the poll ends.
#include <algorithm>

#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/poll_sinks.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/poll/period.h"
#include "tools/cli/report/tally.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

// Reads every gate once; gives the round's worst result, or none when Ctrl-C cut it short: a round cut
// short is not a round done, whatever it read. After the last round nothing follows its last gate.
std::optional<int> ReadRound(Context& context, PollRound& round, bool last_round) {
    int worst = EXIT_DONE;
    std::vector<GateReading> readings;
    for (PollGate& gate : round.gates) {
        const bool last = &gate == &round.gates.back();
        const LineWatch::Next next =
            !last ? LineWatch::Next::MORE : last_round ? LineWatch::Next::LAST : LineWatch::Next::SHOWN;
        readings.push_back(ReadGate(context, gate.last.gate, next));
        if (OutcomeOf(readings.back()) == Outcome::INTERRUPTED) {
            return std::nullopt;
        }
        // The round before is shown already: what this trace says of it is left to the ledger's doubt.
        if (readings.size() > 1) {
            Revise(context, readings[readings.size() - 2]);
        } else {
            context.watch.TakeRevision();
        }
    }
    for (std::size_t k = 0; k < readings.size(); ++k) {
        Count(round.gates[k], readings[k], round.timing.elapsed_ms);
        worst = std::max(worst, RoundStatus(readings[k]));
    }
    if (context.terminal.Interrupted()) {
        return std::nullopt;
    }
    round.last_message = context.log.last();
    return worst;
}

// Waits for the round's due time; false on Ctrl-C.
bool WaitFor(Terminal& terminal, int64_t due_ms) {
    const int64_t wait = due_ms - terminal.Monotonic();
    return wait > 0 ? terminal.Wait(static_cast<int32_t>(wait)) : !terminal.Interrupted();
}

// Between the rounds of a line per round, an overrun is said where it happens; the live table and JSON
// carry it in the round itself.
void SayOverrun(Context& context, const PollRound& round, Look look) {
    if (round.timing.overran && (look == Look::LINES || look == Look::NONE)) {
        const int64_t waited = round.timing.waited_ms;
        context.terminal.Err(
            "zorfr-cli: round " + std::to_string(round.round) + " took " +
            std::to_string(round.timing.took_ms) + " ms" +
            (waited > 0 ? " (" + std::to_string(waited) + " ms of it waiting for late replies)" : "") +
            ", past the " + std::to_string(round.timing.period_ms) +
            " ms period: the next round starts on the period after it\n");
    }
}

std::string OverrunText(const PollRound& round) {
    const int overruns = round.timing.overruns;
    return std::to_string(overruns) + " of " + std::to_string(round.round) + " rounds overran the " +
           std::to_string(round.timing.period_ms) + " ms period (" +
           std::to_string(round.timing.skipped_total) + " due times passed over)";
}

void SayEnd(Context& context, const PollRound& round, bool cut_short, const LineReport& line) {
    const bool overran = round.timing.overruns > 0;
    if (context.terminal.Interrupted()) {
        context.terminal.Err("zorfr-cli: poll stopped after " + std::to_string(round.round) + " rounds" +
                             (cut_short ? " (round " + std::to_string(round.round + 1) + " cut short)" : "") +
                             (overran ? ", " + OverrunText(round) : "") + "; " + line.port + " closed\n");
    } else if (overran) {
        context.terminal.Err("zorfr-cli: " + OverrunText(round) + "\n");
    }
}

constexpr int32_t LONGEST_PERIOD_MS = 3600000;
constexpr int32_t MOST_ROUNDS = 1000000000;

Taker TakeFileName(std::string& target) {
    return [&target](std::string_view what, const std::string& value) {
        target = value;
        return value.empty() ? Refusal(std::string(what) + " needs a file name") : Refusal();
    };
}

void DefinePollOptions(CLI::App& command, Options& options) {
    // -i and --interval name the period too: the names users reach for.
    AddValue(command, "-i,--period,--interval", "MS",
             "start a round every MS (default 1000; 0: back to back); a round\n"
             "that runs past the next one's start is counted as overrun, and the\n"
             "next starts on the period after it (no catching up)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 0, LONGEST_PERIOD_MS), options.poll.period_ms);
             });
    AddValue(command, "-c,--count", "N", "stop after N rounds (default: until Ctrl-C)",
             [&options](std::string_view what, const std::string& value) {
                 return Store(ParseNumber(what, value, 1, MOST_ROUNDS), options.poll.count);
             });
    AddValue(command, "--csv", "FILE",
             "log each round as a CSV row (time, then each gate's value and\n"
             "status), written through every round; '-' for standard output",
             TakeFileName(options.poll.csv));
    AddValue(command, "--plot", "FILE.svg",
             "when the poll ends, draw the trend of each quantity and state\n"
             "polled into FILE.svg (opens in a browser)",
             TakeFileName(options.poll.plot));
}

}  // namespace

int Poll(Context& context) {
    const std::optional<std::vector<Gate>> gates = ParsePollGates(context);
    if (!gates) {
        return EXIT_USAGE;
    }
    const LineReport line = LineOf(context);
    std::optional<PollSinks> sinks = OpenSinks(context, line);
    int status = EXIT_DONE;
    if (!sinks || !Open(context, line, status)) {
        return sinks ? status : EXIT_FAILED;
    }
    const Look look = LookOf(context);
    // The live table shows the driver's latest message itself; printed, it would tear the table. It shows a
    // wait for a late reply as the round's overrun.
    if (look == Look::LIVE) {
        context.log.set_shown(Shown::NONE);
        context.watch.set_notice({});
    }
    PollRound round{.round = 0,
                    .time = {},
                    .timing = {.period_ms = context.options.poll.period_ms,
                               .elapsed_ms = 0,
                               .late_ms = 0,
                               .took_ms = 0,
                               .overran = false,
                               .overruns = 0},
                    .gates = {},
                    .last_message = {}};
    for (const Gate& gate : *gates) {
        round.gates.push_back({.last = {.gate = gate,
                                        .value = {.result = RESULT_OK, .value = std::nullopt},
                                        .suspect = std::nullopt}});
    }
    PollTrend trend;
    trend.port = line.port;
    Terminal& terminal = context.terminal;
    PeriodSchedule schedule(terminal.Monotonic(), context.options.poll.period_ms);
    const int64_t first_ms = schedule.due_ms();
    const std::optional<int32_t>& count = context.options.poll.count;
    bool cut_short = false;
    while ((!count || round.round < *count) && WaitFor(terminal, schedule.due_ms())) {
        const int64_t start_ms = terminal.Monotonic();
        round.time = terminal.Now();
        round.timing.elapsed_ms = start_ms - first_ms;
        round.timing.late_ms = start_ms - schedule.due_ms();
        context.watch.TakeWaitedMs();
        context.watch.TakeDriverMs();
        const std::optional<int> worst = ReadRound(context, round, count && round.round + 1 == *count);
        if (!worst) {
            cut_short = true;
            break;
        }
        const int64_t end_ms = terminal.Monotonic();
        const PeriodSchedule::Next next = schedule.After(end_ms);
        round.timing.took_ms = end_ms - start_ms;
        round.timing.waited_ms = static_cast<int64_t>(context.watch.TakeWaitedMs());
        round.timing.driver_ms = context.watch.TakeDriverMs();
        round.timing.overran = next.overran;
        round.timing.skipped = next.skipped;
        round.timing.overruns += next.overran ? 1 : 0;
        round.timing.skipped_total += next.skipped;
        ++round.round;
        status = std::max<int>(status, *worst);
        Append(trend, round);
        const std::vector<std::string> log = context.log.Take();
        for (const std::unique_ptr<PollSink>& sink : *sinks) {
            sink->Round(round, *worst, log);
        }
        SayOverrun(context, round, look);
    }
    status = Close(context, line, status);
    SayEnd(context, round, cut_short, line);
    for (const std::unique_ptr<PollSink>& sink : *sinks) {
        sink->End(trend);
    }
    return status;
}

extern const CommandInfo POLL = {
    Command::POLL,
    "poll",
    Arity::GATES_OR_SETTING,
    true,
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
    DefinePollOptions,
    Poll};

}  // namespace zorfr::cli::command
