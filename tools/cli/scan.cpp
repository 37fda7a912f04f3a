// scan: which panel numbers answer, by reading the slide valve position of each.
#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/text.h"

namespace zorfr::cli::command {
namespace {

struct Counts {
    int done = 0;
    int found = 0;
};

void ShowProgress(Context& context, const ScanReport& scan, int panel, const Counts& counts) {
    if (!context.options.output.json && context.terminal.ErrorIsConsole()) {
        const int total = scan.to - scan.from + 1;
        context.terminal.Progress(
            ProgressBar(counts.done, total, panel, counts.found, context.terminal.Width()));
    }
}

ScanEntry Probe(Context& context, int panel) {
    Gate gate;
    ScanEntry entry{panel, {RESULT_REJECTED, std::nullopt}};
    if (context.session.ParseGate(PanelDigits(panel) + "I1", gate) == RESULT_OK) {
        // A silent panel is the normal answer here; its read failures are noise unless asked for.
        const Shown shown = context.log.shown();
        context.log.set_shown(shown == Shown::ALL ? Shown::ALL : Shown::NONE);
        entry.value = context.session.Read(gate);
        context.log.set_shown(shown);
    }
    return entry;
}

}  // namespace

int Scan(Context& context) {
    ScanReport scan{LineOf(context), context.options.scan.from, context.options.scan.to, {}, false};
    int status = EXIT_DONE;
    if (!Open(context, scan.line, status)) {
        return status;
    }
    if (!context.options.output.json) {
        context.terminal.Out(ScanHeading(scan));
    }
    Counts counts;
    for (int panel = scan.from; panel <= scan.to && !scan.interrupted; ++panel) {
        ShowProgress(context, scan, panel, counts);
        scan.panels.push_back(Probe(context, panel));
        ++counts.done;
        counts.found += scan.panels.back().value.result == RESULT_OK ? 1 : 0;
        if (scan.panels.back().value.result == RESULT_OK && !context.options.output.json) {
            context.terminal.Out(ScanFound(scan.panels.back()));
        }
        scan.interrupted = context.terminal.Interrupted() && panel < scan.to;
    }
    context.terminal.Progress("");
    // Silence is what most panel numbers answer; the scan fails only when nothing answers at all.
    status = Close(context, scan.line, counts.found > 0 ? EXIT_DONE : EXIT_FAILED);
    context.terminal.Out(context.options.output.json ? ScanJson(scan, status, context.log.Take())
                                                     : ScanSummary(scan));
    return status;
}

}  // namespace zorfr::cli::command
