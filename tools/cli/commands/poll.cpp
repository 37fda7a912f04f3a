// poll: the same gates round after round on a period, until the count is done or Ctrl-C; every round goes
// to the screen and to the CSV log, and the trend is drawn when the poll ends.
#include <algorithm>

#include "panel/commands.h"
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/poll_sinks.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/output/poll_table.h"
#include "tools/cli/poll/period.h"
#include "tools/cli/report/tally.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

// Reads a round: every gate once, in order, but for the panels that did not answer one of their gates
// this round. Each gate of a panel that is silent costs every try the driver makes, so the rest of such a
// panel's gates are passed over and the next round tries again with its first: one gate a round until it
// answers, as the gateway reads. On the live table the round says what it is doing while it runs.
class RoundReader {
  public:
    RoundReader(Context& context, const PollSinks& sinks, Look look)
        : context_(context), sinks_(sinks), look_(look), silent_before_(LAST_PANEL + 1, false) {
        if (look_ == Look::LIVE) {
            // The watch's waits for a late reply are said in the table, where a printed line would tear it.
            context_.watch.set_notice([this](const std::string& text) { Show(text); });
        }
    }
    ~RoundReader() {
        if (look_ == Look::LIVE) {
            context_.watch.set_notice({});
        }
        if (context_.under_way != nullptr) {
            context_.under_way->Watch({});
        }
    }
    RoundReader(const RoundReader&) = delete;
    RoundReader& operator=(const RoundReader&) = delete;

    // The round's worst result, or none when Ctrl-C cut it short: a round cut short is not a round done,
    // whatever it read. After the last round nothing follows its last gate.
    std::optional<int> Read(PollRound& round, bool last_round, int64_t start_ms) {
        round_ = &round;
        start_ms_ = start_ms;
        round.silent.clear();
        int worst = EXIT_DONE;
        std::vector<GateReading> readings;
        std::optional<std::size_t> judged_before;  // the round's reading read before this one, if any
        for (PollGate& gate : round.gates) {
            const bool last = &gate == &round.gates.back();
            const LineWatch::Next next =
                !last ? LineWatch::Next::MORE : last_round ? LineWatch::Next::LAST : LineWatch::Next::SHOWN;
            readings.push_back(ReadOne(round, gate.last.gate, next));
            GateReading& reading = readings.back();
            if (OutcomeOf(reading) == Outcome::INTERRUPTED) {
                return std::nullopt;
            }
            if (reading.value.result == RESULT_FAILED && !reading.passed_over) {
                round.silent.emplace_back(reading.gate.address.panel, reading.gate.text);
            }
            // A second reply behind the reading before shows in this one's trace; the round before is
            // shown already: what this trace says of it is left to the ledger's doubt.
            if (!reading.passed_over) {
                if (judged_before) {
                    Revise(context_, readings[*judged_before]);
                } else {
                    context_.watch.TakeRevision();
                }
                judged_before = readings.size() - 1;
            }
        }
        for (std::size_t k = 0; k < readings.size(); ++k) {
            Count(round.gates[k], readings[k], round.timing.elapsed_ms);
            worst = std::max(worst, RoundStatus(readings[k]));
        }
        round.under_way.clear();
        if (context_.terminal.Interrupted()) {
            return std::nullopt;
        }
        round.last_message = context_.log.last();
        SaySilence(round);
        return worst;
    }

  private:
    GateReading ReadOne(const PollRound& round, const Gate& gate, LineWatch::Next next) {
        const auto silent = std::find_if(round.silent.begin(), round.silent.end(),
                                         [&gate](const auto& s) { return s.first == gate.address.panel; });
        if (silent != round.silent.end()) {
            GateReading skipped{gate, {RESULT_FAILED, std::nullopt}, std::nullopt};
            skipped.passed_over = silent->second;
            return skipped;
        }
        if (context_.under_way != nullptr && look_ == Look::LIVE) {
            // A first try is quick on a healthy line; from the second on the table says what it waits for.
            context_.under_way->Watch([this, text = gate.text](int attempt) {
                if (attempt > 1) {
                    Show("reading " + text + ", try " + std::to_string(std::min(attempt, EXCHANGE_ATTEMPTS)) +
                         " of " + std::to_string(EXCHANGE_ATTEMPTS));
                }
            });
        }
        return ReadGate(context_, gate, next);
    }

    void Show(const std::string& doing) {
        if (round_ == nullptr) {
            return;
        }
        round_->under_way = "round " + std::to_string(round_->round + 1) + ": " + doing + " (" +
                            AgeText(context_.terminal.Monotonic() - start_ms_) + " so far)";
        for (const std::unique_ptr<PollSink>& sink : sinks_) {
            sink->Progress(*round_);
        }
    }

    // A line of its own each time a panel falls silent or answers again; the live table shows it instead.
    void SaySilence(const PollRound& round) {
        std::vector<bool> silent(silent_before_.size(), false);
        for (const auto& [panel, gate] : round.silent) {
            silent[static_cast<std::size_t>(panel)] = true;
            if (!silent_before_[static_cast<std::size_t>(panel)] && look_ != Look::LIVE) {
                context_.terminal.Err("zorfr-cli: panel " + PanelDigits(panel) + " did not answer " + gate +
                                      ": one gate of it a round until it answers\n");
            }
        }
        for (std::size_t panel = 0; panel < silent.size(); ++panel) {
            if (silent_before_[panel] && !silent[panel] && look_ != Look::LIVE) {
                context_.terminal.Err("zorfr-cli: panel " + PanelDigits(static_cast<int>(panel)) +
                                      " answers again\n");
            }
        }
        silent_before_ = std::move(silent);
    }

    Context& context_;
    const PollSinks& sinks_;
    Look look_;
    std::vector<bool> silent_before_;
    PollRound* round_ = nullptr;
    int64_t start_ms_ = 0;
};

// Waits for the round's due time; false on Ctrl-C.
bool WaitFor(Terminal& terminal, int64_t due_ms) {
    // A due time already reached gives zero or less, and then there is no wait in which to notice
    // Ctrl-C. The flag is asked instead, so a back-to-back poll (period 0) can still be stopped.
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
    const int64_t skipped = round.timing.skipped_total;
    return std::to_string(overruns) + " of " + std::to_string(round.round) +
           (round.round == 1 ? " round" : " rounds") + " overran the " +
           std::to_string(round.timing.period_ms) + " ms period (" + std::to_string(skipped) +
           (skipped == 1 ? " round" : " rounds") + " skipped)";
}

// round.round counts finished rounds, so the one cut short is the next: with 7 done the text is
// "poll stopped after 7 rounds (round 8 cut short)". A poll that reached its count without an
// overrun says nothing. Call it after the port is closed, because the text states that it is.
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

// One hour in milliseconds.
constexpr int32_t LONGEST_PERIOD_MS = 3600000;
// Stays below the 32-bit limit of 2147483647, so adding one to the round number while a count is
// set cannot overflow.
constexpr int32_t MOST_ROUNDS = 1000000000;

// The returned function keeps a reference to the target, which must therefore outlive the parsing.
// An empty value is stored too, but is refused with a message; a default Refusal means the value
// was accepted.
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
             [&options](std::string_view what, const std::string& value) {
                 // The chart is SVG whatever the name says; a picture viewer would refuse a .png of it.
                 const std::size_t dot = value.rfind('.');
                 std::string extension = dot == std::string::npos ? "" : value.substr(dot);
                 std::transform(extension.begin(), extension.end(), extension.begin(),
                                [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                 if (!value.empty() && extension != ".svg") {
                     return Refusal(std::string(what) + " draws SVG: name the file " +
                                    value.substr(0, dot == std::string::npos ? value.size() : dot) +
                                    ".svg (a browser opens it; so does any SVG viewer)");
                 }
                 return TakeFileName(options.poll.plot)(what, value);
             });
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
    // The live table shows the driver's latest message itself; printed, it would tear the table.
    if (look == Look::LIVE) {
        context.log.set_shown(Shown::NONE);
    }
    RoundReader reader(context, *sinks, look);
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
        const std::optional<int> worst = reader.Read(round, count && round.round + 1 == *count, start_ms);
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
