// scan: which panel numbers answer, by reading the slide valve position of each. A panel counts only when it
// answers twice, well-formed, the second time while no reply at all was owed on the line: a late reply of
// another panel, taken for this panel's, cannot do that. Most numbers are silent, so a panel that does not
// answer and sends nothing within a reply timeout after is passed over without waiting out its late horizon;
// should its replies come later and land in another panel's reads, the ledger pays them to it, and it is
// looked at again on a quiet line.
#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "panel/commands.h"
#include "tools/cli/commands/entries.h"
#include "tools/cli/commands/support.h"
#include "tools/cli/doctor/doctor.h"
#include "tools/cli/doctor/roll_call.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"
#include "tools/common/cli11_adapter.h"
#include "tools/common/values.h"

namespace zorfr::cli::command {
namespace {

struct Counts {
    int done = 0;
    int found = 0;
};

// `stage` names the pass ("first pass", "confirming"); `total` is the numbers it asks, 0: all of them.
void ShowProgress(Context& context, const ScanReport& scan, int panel, const Counts& counts,
                  std::string_view stage = {}, int total = 0) {
    if (!context.options.output.json && context.terminal.ErrorIsConsole()) {
        const int numbers = total > 0 ? total : scan.to - scan.from + 1;
        context.terminal.Progress(
            ProgressBar(counts.done, numbers, panel, counts.found, context.terminal.Width(), stage));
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

// What a reading's findings say about the line, in the summary's words.
struct Cause {
    judge::Problem problem;
    std::string_view words;
};

constexpr std::array<Cause, 9> CAUSES = {{
    {judge::Problem::ECHO, "echo on the line (the commands come back)"},
    {judge::Problem::JUNK_BEFORE, "a device sending unasked, or noise"},
    {judge::Problem::UNASKED, "a device sending unasked, or noise"},
    {judge::Problem::TWO_REPLIES, "a device sending unasked, or noise"},
    {judge::Problem::EARLIER_TAIL, "replies cut short or late"},
    {judge::Problem::BAD_CHARACTERS, "replies no panel sends (check the line settings)"},
    {judge::Problem::WRONG_TERMINATOR, "replies no panel sends (check the line settings)"},
    {judge::Problem::LINE_ERRORS, "line errors (check the line settings)"},
    {judge::Problem::INCOMPLETE, "replies cut short (check the line settings)"},
}};

void NoteCauses(ScanEntry& entry, const GateReading& reading) {
    if (!reading.how) {
        return;
    }
    for (const judge::AttemptReport& attempt : reading.how->attempts) {
        entry.heard = entry.heard || attempt.received > 0;
    }
    entry.heard = entry.heard || reading.how->late_ms || reading.how->line_busy;
    for (const judge::Finding& finding : reading.how->findings) {
        for (const Cause& cause : CAUSES) {
            const std::string words(cause.words);
            if (cause.problem == finding.problem &&
                std::find(entry.causes.begin(), entry.causes.end(), words) == entry.causes.end()) {
                entry.causes.push_back(words);
            }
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

ScanEntry Entry(int panel, const std::vector<GateReading>& readings) {
    ScanEntry entry{panel, readings.front().value};
    entry.answers = true;
    for (const GateReading& reading : readings) {
        entry.answers = entry.answers && Answered(reading);
        entry.interrupted = entry.interrupted || reading.interrupted;
        NoteLate(entry, reading);
        NoteCauses(entry, reading);
    }
    entry.doubt = entry.answers ? "" : Doubt(readings);
    return entry;
}

std::optional<Gate> SlideValve(Context& context, int panel) {
    Gate gate;
    if (context.session.ParseGate(PanelDigits(panel) + "I1", gate) != RESULT_OK) {
        return std::nullopt;
    }
    return gate;
}

// None when the panel must be asked again: late replies of another panel came while its answer was
// confirmed, so that answer may have been theirs.
std::optional<ScanEntry> Probe(Context& context, int panel, std::map<std::string, double>& late) {
    const std::optional<Gate> gate = SlideValve(context, panel);
    if (!gate) {
        return ScanEntry{panel, {RESULT_REJECTED, std::nullopt}};
    }
    std::vector<GateReading> readings{Look(context, *gate)};
    if (Answered(readings.front()) && context.watch.sees()) {
        context.watch.WaitForAll();
        late = context.watch.TakeLatePanels();
        if (!late.empty()) {
            return std::nullopt;
        }
        readings.push_back(Look(context, *gate));
    }
    return Entry(panel, readings);
}

// A panel whose late replies came while another was asked: looked at again, on a line where nothing is
// owed, and waited for up to its late horizon. Its late replies before count as its first answer.
ScanEntry LookAgain(Context& context, int panel) {
    const std::optional<Gate> gate = SlideValve(context, panel);
    if (!gate) {
        return {panel, {RESULT_REJECTED, std::nullopt}};
    }
    context.watch.WaitForAll();
    context.watch.set_brief_absence(false);
    const GateReading reading = Look(context, *gate);
    context.watch.set_brief_absence(true);
    return Entry(panel, {reading});
}

void Show(Context& context, const ScanEntry& entry) {
    if (!context.options.output.json && (entry.answers || !entry.doubt.empty() || entry.late_ms)) {
        context.terminal.Out(ScanFound(entry));
    }
}

// Panels asked before whose late replies came since: each is looked at again and its entry replaced.
void LookAgainAtLatePanels(Context& context, ScanReport& scan, Counts& counts,
                           std::map<std::string, double> late) {
    for (const auto& [digits, late_ms] : context.watch.TakeLatePanels()) {
        late[digits] = late_ms;
    }
    for (const auto& [digits, late_ms] : late) {
        for (ScanEntry& entry : scan.panels) {
            if (PanelDigits(entry.panel) != digits || entry.answers || context.terminal.Interrupted()) {
                continue;
            }
            ScanEntry again = LookAgain(context, entry.panel);
            if (again.interrupted) {
                scan.interrupted = true;
                return;
            }
            again.causes.insert(again.causes.end(), entry.causes.begin(), entry.causes.end());
            entry = again;
            counts.found += entry.answers ? 1 : 0;
            Show(context, entry);
        }
    }
}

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

// The numbers to ask through the driver: those the first pass on the tool's own port heard something
// from, or every number when that pass could not be made (no port of the tool's own, or it did not open:
// the driver's open then says why). None when Ctrl-C stopped the pass.
std::optional<std::set<int>> FirstPass(Context& context, ScanReport& scan) {
    std::set<int> all;
    for (int panel = scan.from; panel <= scan.to; ++panel) {
        all.insert(panel);
    }
    if (!context.open_port) {
        return all;
    }
    const doctor::RollCallSettings settings{.port = PortOf(scan.line),
                                            .from = scan.from,
                                            .to = scan.to,
                                            .timeout_ms = static_cast<uint32_t>(scan.line.timeout_ms),
                                            .reach = EXCHANGE_ATTEMPTS,
                                            .stop = context.terminal.StopFlag()};
    const doctor::RollCall roll =
        doctor::CallTheRoll(settings, context.open_port, [&context, &scan](int panel, int asked, int heard) {
            ShowProgress(context, scan, panel, {asked, heard}, "first pass");
        });
    if (roll.failure) {
        if (!context.options.output.json) {
            context.terminal.Out("  no first pass (" +
                                 doctor::PortFinding(settings.port, *roll.failure).what +
                                 "): every number is read through the driver\n");
        }
        return all;
    }
    scan.first_pass = true;
    if (roll.interrupted) {
        // What answered the first pass was not read through the driver: heard, not counted.
        for (int panel = scan.from; panel < scan.from + roll.asked; ++panel) {
            ScanEntry entry{panel, {RESULT_FAILED, std::nullopt}};
            const bool heard = std::find(roll.heard.begin(), roll.heard.end(), panel) != roll.heard.end();
            entry.heard = heard;
            entry.doubt = heard ? "answered the first pass; not yet read through the driver" : "";
            scan.panels.push_back(entry);
        }
        scan.interrupted = true;
        return std::nullopt;
    }
    return std::set<int>(roll.heard.begin(), roll.heard.end());
}

// Asks each number through the driver as the full scan does; a number the first pass heard from that does
// not answer here heard someone else's late reply, so the numbers asked just before it are asked too.
void Confirm(Context& context, ScanReport& scan, std::set<int> pending) {
    Counts counts;
    std::set<int> asked;
    const int total = static_cast<int>(pending.size());
    while (!pending.empty() && !scan.interrupted) {
        const int panel = *pending.begin();
        pending.erase(pending.begin());
        asked.insert(panel);
        ShowProgress(context, scan, panel, {counts.done, counts.found}, scan.first_pass ? "confirming" : "",
                     scan.first_pass ? total : 0);
        std::map<std::string, double> late;
        std::optional<ScanEntry> probed = Probe(context, panel, late);
        if (!probed) {
            // What answered may have been another panel's late reply: that one first, then this one again.
            LookAgainAtLatePanels(context, scan, counts, late);
            late.clear();
            probed = Probe(context, panel, late);
        }
        const ScanEntry entry = probed ? *probed : ScanEntry{panel, {RESULT_FAILED, std::nullopt}};
        // A panel the stop cut short was not scanned.
        scan.interrupted = entry.interrupted || (context.terminal.Interrupted() && !pending.empty());
        if (entry.interrupted) {
            break;
        }
        scan.panels.push_back(entry);
        ++counts.done;
        counts.found += entry.answers ? 1 : 0;
        Show(context, entry);
        LookAgainAtLatePanels(context, scan, counts, late);
        if (scan.first_pass && !entry.answers) {
            for (int before = std::max(scan.from, panel - EXCHANGE_ATTEMPTS); before < panel; ++before) {
                if (asked.count(before) == 0 && pending.insert(before).second) {
                    scan.panels.erase(
                        std::remove_if(scan.panels.begin(), scan.panels.end(),
                                       [before](const ScanEntry& e) { return e.panel == before; }),
                        scan.panels.end());
                }
            }
        }
    }
}

}  // namespace

int Scan(Context& context) {
    ScanReport scan{LineOf(context), context.options.scan.from, context.options.scan.to, {}, false};
    if (!context.options.output.json) {
        context.terminal.Out(ScanHeading(scan, context.open_port != nullptr));
    }
    std::optional<std::set<int>> pending = FirstPass(context, scan);
    int status = EXIT_DONE;
    if (pending && !Open(context, scan.line, status)) {
        context.terminal.Progress("");
        return status;
    }
    context.watch.set_brief_absence(true);
    // Numbers the first pass heard nothing from are silent, as the driver would have found them.
    for (int panel = scan.from; pending && panel <= scan.to; ++panel) {
        if (pending->count(panel) == 0) {
            scan.panels.push_back({panel, {RESULT_FAILED, std::nullopt}});
        }
    }
    if (pending) {
        Confirm(context, scan, *pending);
    }
    std::sort(scan.panels.begin(), scan.panels.end(),
              [](const ScanEntry& a, const ScanEntry& b) { return a.panel < b.panel; });
    context.terminal.Progress("");
    const bool found =
        std::any_of(scan.panels.begin(), scan.panels.end(), [](const ScanEntry& e) { return e.answers; });
    // Silence is what most panel numbers answer; the scan fails only when nothing answers at all.
    status = pending ? Close(context, scan.line, found ? EXIT_DONE : EXIT_FAILED) : EXIT_INTERRUPTED;
    context.terminal.Out(context.options.output.json ? ScanJson(scan, status, context.log.Take())
                                                     : ScanSummary(scan));
    return status;
}

extern const CommandInfo SCAN = {
    Command::SCAN,
    Arity::NONE,
    true,
    "which panels answer (a full scan is long work)",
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
    DefineScanOptions,
    Scan};

}  // namespace zorfr::cli::command
