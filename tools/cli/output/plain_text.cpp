/*
 * Builds the text a person reads for each command: readings, set points, start and stop, scan,
 * poll, doctor, settings and errors. The functions return strings and print nothing; LineText,
 * ConfirmPrompt and ProgressBar leave their line open. A reading gets its value and meaning from
 * ValueColumns, then hints and notes from Details and the tries it replaced from ReadAgain, and
 * set points and writes reuse these pieces. Poll headings and rows stay aligned because both take
 * their widths from CellWidth. Padding counts bytes here, so columns line up where one byte is one
 * character.
 */
#include "tools/cli/output/plain_text.h"

#include <algorithm>
#include <cstdio>

#include "panel/commands.h"
#include "tools/cli/output/times.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/cli/report/tally.h"
#include "tools/common/values.h"

namespace zorfr::cli {
namespace {

// Name and value columns of ReadingText. Six characters hold the longest 16-bit number, -32768.
constexpr std::size_t NAME_WIDTH = 29;
constexpr std::size_t VALUE_WIDTH = 6;

std::string PadRight(std::string text, std::size_t width) {
    // The larger of the two sizes is taken because resize to `width` alone would cut a longer
    // text.
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

const GateKind& KindOfGate(const Gate& gate) {
    return KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index));
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that contains `what` is not
    // replaced again. `what` must not be empty: it would match at each position and the loop would
    // not end.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string Hint(const GateKind& kind, int panel) {
    // The colon belongs to the hint, so a kind without one adds nothing after "rejected".
    return kind.hint.empty() ? "" : ": " + ReplaceAll(std::string(kind.hint), "NN", PanelDigits(panel));
}

using tools::Ms;

// Why a request failed, in the words of what the trace showed; the driver's bare result otherwise.
std::string FailureWords(const std::optional<judge::Judgement>& how) {
    // A judgement can be there and still have no reason to give; that takes the fallback too.
    if (how && !how->Reason().empty()) {
        return how->Reason();
    }
    return "no reply the driver could take (" + std::to_string(EXCHANGE_ATTEMPTS) + " tries)";
}

std::string Note(const judge::Finding& finding) {
    return "note: " + finding.what + (finding.check.empty() ? "" : " (" + finding.check + ")");
}

// The lines under a result: how it was obtained when that was not plain, what to check, and the notes.
// Without `hint` what to check is left out (what came after contradicts it).
std::string Details(const std::optional<judge::Judgement>& how, const std::string& indent, bool hint = true) {
    // An interrupted request gets no lines, whatever findings it holds.
    if (!how || how->verdict == judge::Verdict::INTERRUPTED) {
        return "";
    }
    std::vector<std::string> lines;
    std::size_t notes_from = 0;
    if (how->verdict == judge::Verdict::FAILED || how->verdict == judge::Verdict::SUSPECT) {
        // The first finding is the reason, which the caller gives itself, so only its check
        // appears here and the notes start at the second: a failure with three findings gives one
        // hint, if the first has a check, and two notes. For the other verdicts all findings are
        // notes.
        notes_from = 1;
        if (hint && !how->findings.empty() && !how->findings.front().check.empty()) {
            lines.push_back("hint: " + how->findings.front().check);
        }
    } else if (how->attempts.size() > 1) {
        lines.push_back(how->Summary());
    }
    for (std::size_t f = notes_from; f < how->findings.size(); ++f) {
        lines.push_back(Note(how->findings[f]));
    }
    std::string text;
    for (const std::string& line : lines) {
        text += indent + line + "\n";
    }
    return text;
}

// Value and meaning columns of a reading.
std::pair<std::string, std::string> ValueColumns(const GateReading& reading) {
    const GateKind& kind = KindOfGate(reading.gate);
    const int panel = reading.gate.address.panel;
    const std::optional<int16_t>& value = reading.value.value;
    // FAILED leaves the switch for the return at the end. SUSPECT and SKIPPED dereference
    // `suspect` and `passed_over`, so OutcomeOf must give these outcomes only when those are set.
    switch (OutcomeOf(reading)) {
        case Outcome::OK:
            if (!value) {
                return {"?", "reply not understood"};
            }
            // The meaning of a number is its unit; for the other kinds Meaning puts the value into
            // words.
            return {std::to_string(*value),
                    kind.kind == ValueKind::NUMBER ? std::string(kind.unit) : Meaning(kind, *value)};
        case Outcome::SUSPECT:
            return {value ? std::to_string(*value) : "?", "suspect: " + *reading.suspect};
        case Outcome::REJECTED:
            return {"-", "rejected" + Hint(kind, panel)};
        case Outcome::INTERRUPTED:
            return {"-", "interrupted"};
        case Outcome::SKIPPED:
            return {"-", "skipped: panel " + PanelDigits(panel) + " did not answer " + *reading.passed_over};
        case Outcome::FAILED:
            break;
    }
    return {"-", "failed: " + FailureWords(reading.how)};
}

std::string Cell(const PollGate& gate) {
    const Outcome outcome = RoundOutcome(gate.last);
    // Anything but OK shows its outcome in place of a value. For OK the value is dereferenced
    // below, so RoundOutcome must answer OK only when there is one.
    if (outcome != Outcome::OK) {
        return OutcomeName(outcome);
    }
    return CompactMeaning(KindOfGate(gate.last.gate), *gate.last.value.value);
}

std::size_t CellWidth(const PollGate& gate) {
    // Wide enough for the heading, for what MeaningWidth reports and for the word "rejected", so
    // at least 8. PollHeader and PollRow add 2 as the gap: a gate with a 4-character name and
    // short meanings takes 10.
    return std::max({gate.last.gate.text.size(), MeaningWidth(KindOfGate(gate.last.gate)),
                     std::string("rejected").size()});
}

// A cell wider than its column (a state the panels do not define) is cut, marked, so the columns after it
// stay under their heading.
std::string Fit(std::string text, std::size_t width) {
    // `width` must be at least 1, or `width - 1` wraps round; CellWidth gives 8 or more. Twelve
    // characters in a width of 8 keep 7 and the mark.
    if (text.size() > width) {
        text.resize(width - 1);
        text += '~';
    }
    return text;
}

std::string Rounded(std::optional<int32_t> given_ms) {
    // Puts the value asked for behind the one in force, and adds nothing when no rounding took
    // place.
    return given_ms ? " (" + std::to_string(*given_ms) + " rounded up to the driver's " +
                          std::to_string(TIMEOUT_TICK_MS) + " ms ticks)"
                    : "";
}

std::string TimeoutText(const LineReport& line) {
    return std::to_string(line.timeout_ms) + " ms" + Rounded(line.timeout_given_ms);
}

}  // namespace

std::string LineText(const LineSettings& line) {
    const std::string stop = StopBitsName(line.stop_bits);
    return std::to_string(line.baud) + " baud, " + std::to_string(line.data_bits) + " data bits, " +
           ParityName(line.parity) + " parity, " + stop + " stop bit" + (stop == "1" ? "" : "s");
}

std::string InfoText(const InfoReport& info) {
    const LineSettings& d = info.defaults;
    return "device type   " + info.device_type + "\n" + "defaults      " + LineText(d) + " (" +
           LineName(d.baud, d.data_bits, d.parity, d.stop_bits) + ")\n" + "driver        " + info.driver +
           "\n";
}

namespace {

// A reading made again on a quiet line, and what its first try showed.
std::string ReadAgain(const std::vector<judge::Judgement>& first_tries, const std::string& indent) {
    std::string text;
    for (const judge::Judgement& first : first_tries) {
        // `read_again` tells which of two doubts led to the second reading: another command's late
        // reply, or an answer owed to an earlier run.
        text += indent +
                (first.read_again
                     ? "note: read again on a quiet line: its first answer may have been another command's "
                       "late reply\n"
                     : "note: read again on a quiet line: the run's first answer may have been one owed to "
                       "an earlier run\n");
        // Its lines under one heading, each said once; the reason first, as the reading's own row gives it.
        const bool flagged =
            first.verdict == judge::Verdict::SUSPECT || first.verdict == judge::Verdict::FAILED;
        // Details leaves out the reason for these two verdicts because a reading's row gives it. A
        // first try has no row, so the reason is put in front here.
        const std::string reason =
            flagged && !first.Reason().empty()
                ? std::string(judge::VerdictName(first.verdict)) + ": " + first.Reason() + "\n"
                : "";
        // Details is asked for no indent, since the loop below puts one before every line.
        const std::string details = reason + Details(first, "");
        const std::string heading = "first try: ";
        // Each line in `details` ends in a line break, so find has one to stop at and `end - at`
        // is the line's length. The first line gets the heading and later ones 11 spaces in its
        // place; empty details give no lines.
        for (std::size_t at = 0; at < details.size();) {
            const std::size_t end = details.find('\n', at);
            text += indent + (at == 0 ? heading : std::string(heading.size(), ' ')) +
                    details.substr(at, end - at) + "\n";
            at = end + 1;
        }
    }
    return text;
}

}  // namespace

std::string ReadingText(const GateReading& reading) {
    const auto [value, meaning] = ValueColumns(reading);
    // Six spaces put the extra lines under the name, which follows the 6 characters of the gate.
    // The meaning starts after 6 + 29 + 6 + 2 = 43 characters, unless a longer text pushes it to
    // the right.
    const std::string indent(6, ' ');
    return PadRight(reading.gate.text, 6) + PadRight(std::string(KindOfGate(reading.gate).name), NAME_WIDTH) +
           PadLeft(value, VALUE_WIDTH) + "  " + meaning + "\n" + Details(reading.how, indent) +
           ReadAgain(reading.first_tries, indent);
}

std::string ReadText(const std::vector<GateReading>& readings) {
    std::string text;
    for (const GateReading& reading : readings) {
        text += ReadingText(reading);
    }
    return text;
}

std::string SetpointText(const SetpointReport& report) {
    const std::string head = "panel " + PanelDigits(report.panel) + " set points (" + report.gate.text + ")";
    const std::string details = Details(report.how, "  ") + ReadAgain(report.first_tries, "  ");
    // An interrupted request gets this one line, and the details made above are dropped.
    if (report.interrupted) {
        return head + ": interrupted\n";
    }
    // Tested before `suspect`, so a rejected or failed block shows no set points at all.
    if (report.block.result != RESULT_OK) {
        return head + ": " +
               (report.block.result == RESULT_REJECTED ? "rejected" : "failed: " + FailureWords(report.how)) +
               "\n" + details;
    }
    // Values from a reply that is not a panel's are shown, each marked, under the reason they cannot be
    // trusted: a column of plain numbers would be read as good ones.
    std::string text = head + (report.suspect ? ": suspect: " + *report.suspect : ":") + "\n" + details;
    const std::vector<SetpointField> fields = SetpointFields(report);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const SetpointField& field = fields[k];
        const std::string mark = field.mark == FieldMark::MISSING   ? "  (not in the reply)"
                                 : field.mark == FieldMark::SUSPECT ? "  suspect"
                                                                    : "";
        // Set points are numbered from 1. A field without a value shows "?" right-aligned in the
        // same 8 characters.
        text += "  set point " + std::to_string(k + 1) +
                PadLeft(field.value ? std::to_string(*field.value) : "?", 8) + mark + "\n";
    }
    return text;
}

namespace {

bool StateKnown(const WriteReport& report) {
    // StateAfter dereferences the value on the strength of this, so all three tests are needed: a
    // state was read, its outcome is OK, and it has a number.
    return report.state_after && OutcomeOf(*report.state_after) == Outcome::OK &&
           report.state_after->value.value.has_value();
}

// After a start or stop that may have been obeyed: what the compressor does now, as read on a quiet line.
std::string StateAfter(const WriteReport& report) {
    const std::string check = "check the compressor before sending it again";
    if (!report.state_after) {
        return "  " + check + "\n";
    }
    const GateReading& state = *report.state_after;
    // The second column of ValueColumns says why the state is not known, in the words a reading's
    // own row would use.
    if (!StateKnown(report)) {
        return "  compressor state now: unknown (" + state.gate.text + " " + ValueColumns(state).second +
               "): " + check + "\n";
    }
    return "  compressor state now: " + Meaning(KindOfGate(state.gate), *state.value.value) + " (" +
           state.gate.text + ", read when the line was quiet)\n";
}

// Words a command whose effect is in doubt, so even RESULT_OK and RESULT_REJECTED end in the
// warning. A suspect reply is told by its reason, whatever the result. The line break is left to
// WriteText.
std::string MayHaveObeyedText(const WriteReport& report, const std::string& what) {
    const std::string may = "; the panel may have obeyed";
    if (report.suspect) {
        return what + ": suspect: " + *report.suspect + may;
    }
    switch (report.result) {
        case RESULT_OK:
            return what +
                   " acknowledged on a line that was not quiet (the answer may be owed to an earlier run)" +
                   may;
        case RESULT_REJECTED:
            return what + " refused, but after an answer cut short or late" + may;
        default:
            return what + " not acknowledged: " + FailureWords(report.how) + may;
    }
}

}  // namespace

std::string WriteText(const WriteReport& report) {
    // Any command but START reads as "stop", so a report is expected to carry one of these two.
    const std::string what = report.command == Command::START ? "start" : "stop";
    const std::string panel = "panel " + PanelDigits(report.panel) + ": ";
    // Told before anything else. `sent` decides the advice: a command that went out may have taken
    // effect, one that did not go out cannot have.
    if (report.interrupted) {
        return panel + (report.sent ? what +
                                          " sent, but interrupted before it was acknowledged: check the "
                                          "compressor before trying again\n"
                                    : what + " not sent (interrupted)\n");
    }
    // Has to come before the plain results below, where RESULT_OK would print "acknowledged" and
    // RESULT_REJECTED "refused" as if there were no doubt.
    if (report.may_have_obeyed) {
        // An answer read after the command contradicts advice about a line that does not answer.
        const bool silent = report.how && !report.how->findings.empty() &&
                            report.how->findings.front().problem == judge::Problem::NO_ANSWER;
        // The hint is dropped only when nothing answered the command and the state could be read
        // afterwards. Either one alone keeps it, and the notes stay in both cases.
        return panel + MayHaveObeyedText(report, what) + "\n" + StateAfter(report) +
               Details(report.how, "  ", !(silent && StateKnown(report)));
    }
    const std::string details = Details(report.how, "  ");
    // Tested ahead of `result`, which may still say OK for a reply that is suspect.
    if (report.suspect) {
        return panel + what + ": suspect: " + *report.suspect + "\n" + details;
    }
    switch (report.result) {
        case RESULT_OK:
            return panel + what + " acknowledged\n" + details;
        case RESULT_REJECTED:
            return panel + what + " refused by the panel (it obeys only in remote mode)\n" + details;
        default:
            return panel + what + " not acknowledged: " + FailureWords(report.how) + "\n" + details;
    }
}

std::string ConfirmPrompt(Command command, int panel, const std::string& port) {
    const std::string what = command == Command::START ? "START" : "STOP";
    // No line break at the end, so the answer is typed behind the question.
    return "Send " + what + " to the compressor at panel " + PanelDigits(panel) + " on " + port + "? [y/N] ";
}

std::string TimeoutNotice(const LineReport& line) {
    // Empty when the timeout was not rounded, so the result can be printed without a test.
    if (!line.timeout_given_ms) {
        return "";
    }
    return "zorfr-cli: reply timeout " + TimeoutText(line) + "\n";
}

std::string ErrorText(const ErrorReport& error) {
    return "zorfr-cli: " + error.what + "\n";
}

std::string ConfigText(const ConfigReport& config) {
    const LineInForce& line = config.line;
    // The two spaces go on before the padding, so a value of more than 20 characters still stands
    // clear of its origin.
    const auto row = [](std::string_view name, const std::string& value, const Origin& origin) {
        return PadRight(std::string(name), 12) + PadRight(value + "  ", 22) + OriginText(origin) + "\n";
    };
    std::string gates;
    // value_or makes a copy that lives as long as the loop. Unset gates give an empty list, which
    // is shown as "(none)" below.
    for (const std::string& gate : config.poll_gates.value.value_or(std::vector<std::string>{})) {
        gates += (gates.empty() ? "" : " ") + gate;
    }
    // The scan timeout is mentioned only while the reply timeout comes from the defaults; once
    // that is set elsewhere, the row shows the one value.
    const bool scan_own = line.timeout_ms.origin.source == Source::DEFAULT;
    const std::string timeout = std::to_string(*line.timeout_ms.value) + " ms" +
                                Rounded(line.timeout_given_ms) +
                                (scan_own ? ", scan " + std::to_string(config.scan_timeout_ms) + " ms" : "");
    // Port and poll gates may be unset. The other settings are dereferenced as they stand, so each
    // of them must hold a value.
    std::string text = row("port", line.port.value.value_or("(none)"), line.port.origin) +
                       row("baud", std::to_string(*line.baud.value), line.baud.origin) +
                       row("data bits", std::to_string(*line.data_bits.value), line.data_bits.origin) +
                       row("parity", ParityName(*line.parity.value), line.parity.origin) +
                       row("stop bits", StopBitsName(*line.stop_bits.value), line.stop_bits.origin) +
                       row("timeout", timeout, line.timeout_ms.origin) +
                       row("poll gates", gates.empty() ? "(none)" : gates, config.poll_gates.origin);
    for (const ConfigFileUse& file : config.files) {
        // Both labels are 12 characters wide, like the name column of the rows above.
        const std::string kind = file.source == Source::SITE_FILE ? "site file   " : "--config    ";
        text += kind + file.path + (file.read ? "" : " (not there)") + "\n";
    }
    return text;
}

std::string ScanHeading(const ScanReport& scan, bool first_pass) {
    // Both ends count: 1 to 16 is 16 numbers.
    const int numbers = scan.to - scan.from + 1;
    // The two cases measure different things. A first pass waits one timeout per number, so 16
    // silent numbers at 500 ms make 8.0 s for the whole range. Without it the figure is
    // EXCHANGE_ATTEMPTS timeouts for each silent panel.
    const int32_t silent_ms = (first_pass ? numbers : EXCHANGE_ATTEMPTS) * scan.line.timeout_ms;
    // Ample: the largest 32-bit time gives "2147483.6 s", 12 bytes with the terminating zero.
    char cost[32];
    std::snprintf(cost, sizeof cost, "%.1f s", silent_ms / 1000.0);
    const LineSettings& l = scan.line.line;
    const std::string which = scan.from == scan.to
                                  ? "panel " + PanelDigits(scan.from)
                                  : "panels " + PanelDigits(scan.from) + "-" + PanelDigits(scan.to);
    const std::string how = first_pass
                                ? ": one try per number first (about " + std::string(cost) +
                                      "),\n  then each number that answered is read through the driver\n"
                                : ": about " + std::string(cost) + " for each panel that does not answer\n";
    return "scan of " + which + " on " + scan.line.port + " at " +
           LineName(l.baud, l.data_bits, l.parity, l.stop_bits) + "\n  reply timeout " +
           TimeoutText(scan.line) + how;
}

std::string ScanFound(const ScanEntry& entry) {
    const std::string panel = "  panel " + PanelDigits(entry.panel);
    // `doubt` is the only explanation this line carries, so an entry that does not answer needs
    // one for the text to say why.
    if (!entry.answers) {
        return panel + " not counted: " + entry.doubt + "\n";
    }
    const std::string slide =
        entry.value.value ? " (slide valve " + std::to_string(*entry.value.value) + " %)" : "";
    if (entry.late_ms) {
        return panel + " answers after " + Ms(*entry.late_ms) + slide + ": " + entry.late_check + "\n";
    }
    return panel + " answers" + slide + "\n";
}

std::string ScanSummary(const ScanReport& scan) {
    std::string found;
    std::string late;
    int count = 0;
    bool heard = false;
    for (const ScanEntry& entry : scan.panels) {
        // Looks at panels that do not count as answering as well, which is how the advice below
        // tells unusable replies from silence.
        heard = heard || entry.heard;
        if (entry.answers) {
            found += " " + PanelDigits(entry.panel);
            late += entry.late_ms ? (late.empty() ? "" : " ") + PanelDigits(entry.panel) : "";
            ++count;
        }
    }
    // A late panel is named twice: when 5 and 7 answer and 7 is late, both are in the list and 7
    // is again in the brackets.
    found += late.empty() ? "" : " (late: " + late + ")";
    std::string causes;
    for (const std::string& cause : ScanCauses(scan)) {
        causes += (causes.empty() ? "" : "; ") + cause;
    }
    const std::string tried = std::to_string(scan.panels.size());
    const std::string panels = scan.panels.size() == 1 ? " panel" : " panels";
    const std::string lead = scan.interrupted ? "interrupted after " + tried + panels + ": " : "";
    // Numbers that answered the first pass have not been read through the driver yet, so a count
    // of 0 would mislead here. The text goes by `heard` instead and sets the numbers tried against
    // the whole range.
    if (count == 0 && scan.interrupted && scan.first_pass) {
        std::string heard_first;
        for (const ScanEntry& entry : scan.panels) {
            heard_first += entry.heard ? " " + PanelDigits(entry.panel) : "";
        }
        return "interrupted after " + tried + " of " + std::to_string(scan.to - scan.from + 1) +
               " numbers, in the first pass" +
               (heard_first.empty() ? ": none answered it\n"
                                    : ":" + heard_first + " answered it, not yet read through the driver\n");
    }
    // Known causes are given when there are some. Without them, `heard` decides between advice
    // about the port and wiring and the remark that replies came but were not a panel's own.
    if (count == 0) {
        // Advice about the wiring only when nothing at all came back.
        return lead + "no panel answers of " + tried + " tried" +
               (!heard && causes.empty()
                    ? " (check the port, the line settings and the wiring)"
                    : ": " + (causes.empty() ? "replies came, but none a panel's own" : causes)) +
               "\n";
    }
    // A cause that merely repeats the late list is left out, since `found` already has it. The
    // test compares whole texts, so it depends on the exact wording of ScanCauses.
    const std::string on_line =
        causes.empty() || causes == "late panels: " + late ? "" : "; on the line: " + causes;
    // The verb follows the number tried, not the number found: "1 of 1 panel answers:" but "1 of
    // 16 panels answer:".
    return lead + std::to_string(count) + " of " + tried + panels +
           (scan.panels.size() == 1 ? " answers:" : " answer:") + found + on_line + "\n";
}

std::string ProgressBar(int done, int total, int panel, int found, int width, std::string_view stage) {
    // The stage's exact text also picks the last word, "answered" in the first pass and "found" in
    // any other, so callers must spell it this way.
    const bool first = stage == "first pass";
    const std::string tail = (stage.empty() ? "" : " " + std::string(stage)) + " " + std::to_string(done) +
                             "/" + std::to_string(total) + " panel " + PanelDigits(panel) + ", " +
                             std::to_string(found) + (first ? " answered" : " found");
    // The 3 stands for the two brackets and one column left free: at width 80 a tail of 30 leaves
    // 47, which makes 79 in all. The bar does not shrink below 10, so in a narrow window the line
    // can be longer than `width`.
    const int room = std::max(10, width - static_cast<int>(tail.size()) - 3);
    // Multiplying first keeps the fraction: 8 of 16 in a room of 47 fills 23, where 8 / 16 alone
    // would be 0. A total of 0 gives a full bar without dividing. `done` must lie between 0 and
    // `total`, or one of the lengths below turns from negative into huge.
    const int filled = total > 0 ? room * done / total : room;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(room - filled), '.') + "]" + tail;
}

std::string PollHeader(const std::vector<PollGate>& gates) {
    // PollRow gives the time the same 25 characters, so the two numbers have to change together.
    std::string text = PadRight("time", 25);
    for (const PollGate& gate : gates) {
        text += PadRight(gate.last.gate.text, CellWidth(gate) + 2);
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
}

std::string PollRow(const PollRound& round) {
    std::string text = PadRight(TextTime(round.time), 25);
    for (const PollGate& gate : round.gates) {
        // Fit cuts to the same width that PadRight then fills with the gap, so a long cell cannot
        // push the next one out of its column.
        text += PadRight(Fit(Cell(gate), CellWidth(gate)), CellWidth(gate) + 2);
    }
    // Trailing blanks go before the note on waiting is added, so the note follows the last cell
    // after two spaces whatever that column's width.
    text.erase(text.find_last_not_of(' ') + 1);
    // A panel late every time costs every round its wait: the round says so.
    if (round.timing.waited_ms > 0) {
        text += "  (" + std::to_string(round.timing.waited_ms) + " ms waiting for late replies)";
    }
    return text + "\n";
}

std::string DoctorHeading(const LineReport& line, int panel) {
    const LineSettings& l = line.line;
    return "doctor: the line to panel " + PanelDigits(panel) + " on " + line.port + " at " +
           LineName(l.baud, l.data_bits, l.parity, l.stop_bits) + ", reply timeout " + TimeoutText(line) +
           "\n";
}

std::string DoctorFindingText(const doctor::DoctorFinding& f) {
    constexpr std::size_t STEP_WIDTH = 13;
    constexpr std::size_t MARK_WIDTH = 9;
    // 2 + 13 + 9 = 24 spaces, which puts the advice under the start of `f.what`.
    const std::string under(2 + STEP_WIDTH + MARK_WIDTH, ' ');
    return "  " + PadRight(std::string(doctor::StepName(f.step)), STEP_WIDTH) +
           PadRight(f.problem ? "PROBLEM" : "ok", MARK_WIDTH) + f.what + "\n" +
           (f.todo.empty() ? "" : under + "what to do: " + f.todo + "\n");
}

std::string DoctorVerdict(const doctor::DoctorReport& report, int panel) {
    // Points into `report`, which outlives this call, and keeps the order of the findings.
    std::vector<const doctor::DoctorFinding*> problems;
    for (const doctor::DoctorFinding& f : report.findings) {
        if (f.problem) {
            problems.push_back(&f);
        }
    }
    // Comes before the problems are counted: a run that was broken off gets no verdict on the
    // line, even if it had already found some.
    if (report.interrupted) {
        return "verdict: interrupted before the checks were done\n";
    }
    if (problems.empty()) {
        return "verdict: healthy: panel " + PanelDigits(panel) +
               " answers well-formed and in time on a quiet line\n";
    }
    const doctor::DoctorFinding& first = *problems.front();
    // A problem without advice is told by what was found instead.
    const std::string todo = first.todo.empty() ? first.what : first.todo;
    if (problems.size() == 1) {
        return "verdict: not healthy: " + todo + "\n";
    }
    // With several problems the first in the order of the findings is the one to start with; the
    // others are only counted here.
    return "verdict: not healthy (" + std::to_string(problems.size()) + " problems); start with the " +
           std::string(doctor::StepName(first.step)) + ": " + todo + "\n";
}

}  // namespace zorfr::cli
