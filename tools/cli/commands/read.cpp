// read: gates read once, each judged from its trace.
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

int Run(Context& context) {
    const std::optional<std::vector<Gate>> gates = ParseGates(context, context.options.read.gates);
    if (!gates) {
        return EXIT_USAGE;
    }
    const LineReport line = LineOf(context);
    int status = EXIT_DONE;
    if (!Open(context, line, status)) {
        return status;
    }
    std::vector<GateReading> readings;
    const auto show = [&](const GateReading& reading) {
        status = std::max(status, StatusOf(reading));
        if (!context.options.output.json) {
            context.terminal.Out(ReadingText(reading));
        }
    };
    // After a Ctrl-C the gates left are shown as interrupted, not left out. A reading is shown once the
    // next one's trace has shown whether a second reply came behind the one it took.
    for (const Gate& gate : *gates) {
        const bool last = &gate == &gates->back();
        readings.push_back(ReadGate(context, gate, last ? LineWatch::Next::LAST : LineWatch::Next::MORE));
        if (readings.size() > 1) {
            Revise(context, readings[readings.size() - 2]);
            show(readings[readings.size() - 2]);
        }
    }
    if (!readings.empty()) {
        show(readings.back());
    }
    status = Close(context, line, status);
    if (context.options.output.json) {
        context.terminal.Out(ReadJson(line, readings, status, context.log.Take()));
    }
    return status;
}

}  // namespace

extern const CommandInfo READ = {
    Command::READ,
    Arity::GATES,
    true,
    "read gates once, e.g. read 05I1 05I3 05P1 05T2 05A1",
    "Reads each gate once, in order, and shows its value with what it means. The driver checks every\n"
    "address before the port is opened; an address it refuses is a usage error (status 64).\n"
    "The status is the worst of the reads: 0 all read, 1 one was rejected, 2 a panel did not answer\n"
    "or a reading is suspect (the driver took a reply no panel sends: the reason is shown).\n"
    "A panel that does not answer costs four reply timeouts (-t) per gate. --trace shows the traffic.\n\n"
    "Example:\n  zorfr-cli -p COM3 read 05I1 05I3 05P1 05T1 05A1\n",
    DefineNoOptions,
    Run};

}  // namespace zorfr::cli::command
