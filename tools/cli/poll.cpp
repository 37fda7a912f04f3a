// poll: the same gates round after round, until the count is done or Ctrl-C.
#include "tools/cli/commands.h"
#include "tools/cli/json_format.h"
#include "tools/cli/text_format.h"

namespace zorfr::cli::command {
namespace {

enum class Look { JSON, LIVE, LINES };

Look LookOf(const Context& context) {
    if (context.options.json) {
        return Look::JSON;
    }
    return context.terminal.OutputIsConsole() ? Look::LIVE : Look::LINES;
}

// Reads every gate once; gives the round's worst result, or none when Ctrl-C cut it short.
std::optional<int> ReadRound(Context& context, PollRound& round) {
    int worst = EXIT_DONE;
    round.time = context.terminal.Now();
    for (PollGate& gate : round.gates) {
        if (context.terminal.Interrupted()) {
            return std::nullopt;
        }
        gate.last.value = context.session.Read(gate.last.gate);
        ++(gate.last.value.result == RESULT_OK ? gate.ok : gate.failed);
        worst = Worst(worst, gate.last.value.result);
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
            context.terminal.Redraw(PollTable(round, line, context.options.interval_ms));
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
    const std::optional<int32_t>& count = context.options.count;
    return (count && round >= *count) || context.terminal.Interrupted();
}

}  // namespace

int Poll(Context& context) {
    const std::optional<std::vector<Gate>> gates = ParseGates(context, context.options.gates);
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
    context.log.set_echo(context.log.echo() && look != Look::LIVE);
    PollRound round{0, {}, {}, {}};
    for (const Gate& gate : *gates) {
        round.gates.push_back({{gate, {RESULT_OK, std::nullopt}}, 0, 0});
    }
    do {
        ++round.round;
        const std::optional<int> worst = ReadRound(context, round);
        if (!worst) {
            break;
        }
        status = Worst(status, *worst);
        Show(context, look, round, line, *worst);
    } while (!Done(context, round.round) && context.terminal.Wait(context.options.interval_ms));
    status = Close(context, line, status);
    if (context.terminal.Interrupted()) {
        context.terminal.Err("zorfr-cli: poll stopped after " + std::to_string(round.round) + " rounds; " +
                             line.port + " closed\n");
    }
    return status;
}

}  // namespace zorfr::cli::command
