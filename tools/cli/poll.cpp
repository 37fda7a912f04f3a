// poll: the same gates round after round, until the count is done or Ctrl-C.
#include <algorithm>

#include "tools/cli/commands.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/text.h"

namespace zorfr::cli::command {
namespace {

enum class Look { JSON, LIVE, LINES };

Look LookOf(const Context& context) {
    if (context.options.output.json) {
        return Look::JSON;
    }
    return context.terminal.OutputIsConsole() ? Look::LIVE : Look::LINES;
}

// A reading's attempts beyond the first, and the time of its reply, as the trace showed them.
void Tally(PollGate& gate) {
    const std::optional<judge::Judgement>& how = gate.last.how;
    if (how) {
        gate.retries += std::max(0, static_cast<int>(how->attempts.size()) - 1);
        gate.reply_ms = how->reply_ms ? how->reply_ms : gate.reply_ms;
    }
}

// Reads every gate once; gives the round's worst result, or none when Ctrl-C cut it short.
std::optional<int> ReadRound(Context& context, PollRound& round) {
    int worst = EXIT_DONE;
    round.time = context.terminal.Now();
    for (PollGate& gate : round.gates) {
        gate.last = ReadGate(context, gate.last.gate);
        const Outcome outcome = OutcomeOf(gate.last);
        if (outcome == Outcome::INTERRUPTED) {
            return std::nullopt;
        }
        // A suspect value is no good one: it counts as failed.
        ++(outcome == Outcome::OK ? gate.ok : gate.failed);
        Tally(gate);
        worst = std::max(worst, StatusOf(gate.last));
    }
    round.last_message = context.log.last();
    return worst;
}

void Show(Context& context, Look look, const PollRound& round, const LineReport& line, int worst) {
    switch (look) {
        case Look::JSON:
            context.terminal.Out(PollJson(round, worst, context.log.Take()));
            break;
        case Look::LIVE:
            context.terminal.Redraw(PollTable(round, line, context.options.poll.interval_ms));
            break;
        case Look::LINES:
            if (round.round == 1) {
                context.terminal.Out(PollHeader(round.gates));
            }
            context.terminal.Out(PollRow(round));
            break;
    }
}

bool Done(const Context& context, int round) {
    const std::optional<int32_t>& count = context.options.poll.count;
    return (count && round >= *count) || context.terminal.Interrupted();
}

}  // namespace

int Poll(Context& context) {
    const Setting<std::vector<std::string>>& addresses = context.options.settings.poll_gates;
    const bool typed = addresses.origin.source == Source::COMMAND_LINE;
    const std::optional<std::vector<Gate>> gates =
        ParseGates(context, addresses.value.value_or(std::vector<std::string>{}),
                   typed ? std::string() : OriginText(addresses.origin));
    if (!gates) {
        return EXIT_USAGE;
    }
    const LineReport line = LineOf(context);
    int status = EXIT_DONE;
    if (!Open(context, line, status)) {
        return status;
    }
    const Look look = LookOf(context);
    // The live table shows the driver's latest message itself; printed, it would tear the table.
    if (look == Look::LIVE) {
        context.log.set_shown(Shown::NONE);
    }
    PollRound round{0, {}, {}, {}};
    for (const Gate& gate : *gates) {
        round.gates.push_back({{gate, {RESULT_OK, std::nullopt}, std::nullopt}});
    }
    int done = 0;
    do {
        ++round.round;
        const std::optional<int> worst = ReadRound(context, round);
        if (!worst) {
            break;
        }
        done = round.round;
        status = Worst(status, *worst);
        Show(context, look, round, line, *worst);
    } while (!Done(context, round.round) && context.terminal.Wait(context.options.poll.interval_ms));
    status = Close(context, line, status);
    if (context.terminal.Interrupted()) {
        context.terminal.Err(
            "zorfr-cli: poll stopped after " + std::to_string(done) + " rounds" +
            (done < round.round ? " (round " + std::to_string(round.round) + " interrupted)" : "") + "; " +
            line.port + " closed\n");
    }
    return status;
}

}  // namespace zorfr::cli::command
