// scan: which panel numbers answer, by reading the slide valve position of each. A panel counts only when it
// answers twice, well-formed, the second time on a quiet line: a late reply to the number before, taken for
// this panel's, cannot do that.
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

// A silent panel is the normal answer here; its read failures are noise unless asked for.
GateReading Look(Context& context, const Gate& gate) {
    const Shown shown = context.log.shown();
    context.log.set_shown(shown == Shown::ALL ? Shown::ALL : Shown::NONE);
    GateReading reading = ReadGate(context, gate);
    context.log.set_shown(shown);
    return reading;
}

// An answer of the panel asked: its own well-formed reply, in time or late. Without a trace, the driver's
// word.
bool Answered(const GateReading& reading) {
    if (!reading.how) {
        return reading.value.result == RESULT_OK && !reading.suspect;
    }
    const judge::Verdict verdict = reading.how->verdict;
    return verdict == judge::Verdict::GOOD || (verdict == judge::Verdict::FAILED && reading.how->late_ms);
}

// The latest of the readings' late replies, with what to do about it.
void NoteLate(ScanEntry& entry, const GateReading& reading) {
    if (!reading.how || !reading.how->late_ms || *reading.how->late_ms <= entry.late_ms.value_or(0.0)) {
        return;
    }
    entry.late_ms = reading.how->late_ms;
    for (const judge::Finding& finding : reading.how->findings) {
        if (finding.problem == judge::Problem::LATE) {
            entry.late_check = finding.check;
        }
    }
}

// Why the readings do not make a hit, when they came close to one.
std::string Doubt(const std::vector<GateReading>& readings) {
    const GateReading& first = readings.front();
    if (first.suspect) {
        return *first.suspect;
    }
    if (readings.size() == 2 && !Answered(readings.back())) {
        const GateReading& second = readings.back();
        return "no second answer (" + (second.suspect ? *second.suspect : second.how->Reason()) + ")";
    }
    return "";
}

ScanEntry Probe(Context& context, int panel) {
    Gate gate;
    ScanEntry entry{panel, {RESULT_REJECTED, std::nullopt}};
    if (context.session.ParseGate(PanelDigits(panel) + "I1", gate) != RESULT_OK) {
        return entry;
    }
    std::vector<GateReading> readings{Look(context, gate)};
    if (Answered(readings.front()) && context.watch.sees()) {
        context.watch.Settle();
        readings.push_back(Look(context, gate));
    }
    entry.value = readings.front().value;
    entry.answers = true;
    for (const GateReading& reading : readings) {
        entry.answers = entry.answers && Answered(reading);
        entry.interrupted = entry.interrupted || reading.interrupted;
        NoteLate(entry, reading);
    }
    entry.doubt = entry.answers ? "" : Doubt(readings);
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
        const ScanEntry entry = Probe(context, panel);
        // A panel the stop cut short was not scanned.
        scan.interrupted = entry.interrupted || (context.terminal.Interrupted() && panel < scan.to);
        if (entry.interrupted) {
            break;
        }
        scan.panels.push_back(entry);
        ++counts.done;
        counts.found += entry.answers ? 1 : 0;
        if (!context.options.output.json && (entry.answers || !entry.doubt.empty() || entry.late_ms)) {
            context.terminal.Out(ScanFound(entry));
        }
    }
    context.terminal.Progress("");
    // Silence is what most panel numbers answer; the scan fails only when nothing answers at all.
    status = Close(context, scan.line, counts.found > 0 ? EXIT_DONE : EXIT_FAILED);
    context.terminal.Out(context.options.output.json ? ScanJson(scan, status, context.log.Take())
                                                     : ScanSummary(scan));
    return status;
}

}  // namespace zorfr::cli::command
