/*
 * Carries a command from its options to a judged result: the line settings are resolved, the port
 * is opened, gates are read or written, and the port is closed with a final exit status. Driver
 * calls run between the watch's Begin and EndQuietly, or inside a judged call whose lambda stores
 * the raw result in the report; Take then adds the judgement to that report. Open must succeed
 * before a read or write, and Close follows once the work is over. Interruption is tested along
 * the way and outranks other outcomes at the end. Failures meet in Fail, which reports them and
 * hands the status back.
 */
#include "tools/cli/commands/support.h"

#include <algorithm>

#include "tools/cli/command_line/gate_diagnosis.h"
#include "tools/cli/command_line/options.h"
#include "tools/cli/doctor/doctor.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/plain_text.h"
#include "tools/cli/report/gate_kinds.h"
#include "tools/common/values.h"
#include "tools/judged_call/judged_call.h"

namespace zorfr::cli::command {
namespace {

// References into the caller's report, so that Take can fill gate readings, set-point reports and
// write reports alike. The order matters at the call sites, which initialize it by position.
struct Seen {
    std::optional<std::string>& suspect;
    std::optional<judge::Judgement>& how;
    bool& interrupted;
};

// Without a judgement only the driver's word is known: a done read that stored nothing was not understood.
void Take(Seen seen, std::optional<judge::Judgement> how, int32_t result, const std::vector<bool>& stored) {
    // An empty list is never missing anything, which is how writes and status reads pass. One
    // false among nine gives "values not understood"; a single false gives "reply not understood".
    const bool missing =
        result == RESULT_OK && std::find(stored.begin(), stored.end(), false) != stored.end();
    if (!how) {
        if (missing) {
            seen.suspect = stored.size() == 1 ? "reply not understood" : "values not understood";
        }
        return;
    }
    seen.interrupted = how->verdict == judge::Verdict::INTERRUPTED;
    // The reason is read here because the judgement is moved into the report just below.
    if (how->verdict == judge::Verdict::SUSPECT) {
        seen.suspect = how->Reason();
    }
    seen.how = std::move(how);
}

// What the system refused the driver's open, as the line's watch saw it.
std::optional<doctor::OpenFailure> DriversRefusal(const Context& context) {
    if (context.under_way == nullptr || !context.under_way->refused()) {
        return std::nullopt;
    }
    const UnderWay::Refusal& refusal = *context.under_way->refused();
    // The call that failed tells how far the open got: the port itself, then reading its state,
    // then applying settings. Just the first needs the error code to choose the problem.
    switch (refusal.call) {
        case trace::LineCall::OPEN:
            return doctor::OpenFailure{doctor::ProblemOfOpenError(refusal.error), refusal.error};
        case trace::LineCall::GET_STATE:
            return doctor::OpenFailure{doctor::OpenProblem::NOT_A_SERIAL_PORT, refusal.error};
        default:
            return doctor::OpenFailure{doctor::OpenProblem::SETTINGS_REFUSED, refusal.error};
    }
}

// Why the port does not open: the driver's own reason when the line was seen, else as the tool's own open
// of it finds; empty when neither knows one.
std::string WhyNotOpen(const Context& context, const LineReport& line) {
    const doctor::PortSettings port = PortOf(line);
    std::optional<doctor::OpenFailure> failure = DriversRefusal(context);
    // The port is tried again only when the driver's refusal was not seen. If that second open
    // succeeds, no reason is known and the message ends without one.
    if (!failure && context.open_port) {
        const doctor::OpenResult opened = context.open_port(port);
        if (const doctor::OpenFailure* refused = std::get_if<doctor::OpenFailure>(&opened)) {
            failure = *refused;
        }
    }
    if (!failure) {
        return "";
    }
    const doctor::DoctorFinding finding = doctor::PortFinding(port, *failure);
    // The finding names the port first ("COM3 is in use ..."): the message has named it already.
    std::string what = finding.what;
    // Finding rfind at position 0 is a prefix test. "COM3 is in use" becomes "it is in use", while
    // "COM3: some text" becomes "some text".
    if (what.rfind(port.device, 0) == 0) {
        what = what.substr(port.device.size());
        what = what.rfind(": ", 0) == 0 ? what.substr(2) : "it" + what;
    }
    return ": " + what + (finding.todo.empty() ? "" : "; " + finding.todo);
}

}  // namespace

LineReport LineOf(const Context& context) {
    const LineSettings defaults = context.session.Info().default_line;
    const LineInForce line =
        ResolveLine(context.options.settings, defaults, DefaultTimeoutMs(context.options.command));
    // These values are dereferenced unchecked, so ResolveLine must fill all four, and the timeout
    // too, from the options or the defaults. The port alone may be absent and then becomes an
    // empty name.
    const LineSettings settings{.baud = *line.baud.value,
                                .data_bits = *line.data_bits.value,
                                .stop_bits = *line.stop_bits.value,
                                .parity = *line.parity.value};
    return {line.port.value.value_or(""), settings, *line.timeout_ms.value, line.timeout_given_ms};
}

// Parity comes before stop bits here, the reverse of LineSettings. Both are cast to the same type,
// so swapping them would still compile.
doctor::PortSettings PortOf(const LineReport& line) {
    const LineSettings& l = line.line;
    return {line.port, l.baud, static_cast<uint8_t>(l.data_bits), static_cast<uint8_t>(l.parity),
            static_cast<uint8_t>(l.stop_bits)};
}

// The status is written only on failure, where it holds what Fail returned; on success the
// caller's value stands.
bool Open(Context& context, const LineReport& line, int& status) {
    // The findings quote the driver's timeout; when it is not the one set, this says why.
    const std::string rounded = TimeoutNotice(line);
    if (!rounded.empty() && !context.options.output.quiet) {
        context.terminal.Err(rounded);
    }
    context.watch.SetLine(DriverTimeoutMs(line.timeout_ms), context.options.late_horizon_ms);
    // The watch keeps the callback after Open returns, so it captures the terminal itself, which
    // must live as long as notices can come.
    Terminal& terminal = context.terminal;
    // After Ctrl-C a wait ends at once: one said then would not be made. What a stop left owed is said.
    context.watch.set_notice([&terminal](const std::string& text) {
        if (!terminal.Interrupted() || text.rfind(judged_call::LEFT_OWED, 0) == 0) {
            terminal.Err("zorfr-cli: " + text + "\n");
        }
    });
    context.watch.Begin("open");
    const int32_t result = context.session.Open({line.port, TimeoutTicks(line.timeout_ms), line.line});
    context.watch.EndQuietly(result);
    if (result == RESULT_OK) {
        return true;
    }
    const LineSettings& l = line.line;
    // WhyNotOpen may open the port itself, so it runs only after the driver's own attempt has
    // ended.
    status = Fail(context, result == RESULT_REJECTED ? EXIT_REJECTED : EXIT_FAILED,
                  "cannot open " + line.port + " at " + LineName(l.baud, l.data_bits, l.parity, l.stop_bits) +
                      WhyNotOpen(context, line));
    return false;
}

int Close(Context& context, const LineReport& line, int status) {
    context.watch.Begin("close");
    const int32_t result = context.session.Close();
    context.watch.EndQuietly(result);
    if (result != RESULT_OK) {
        context.terminal.Err("zorfr-cli: the driver could not close " + line.port + "\n");
        // This replaces whatever status came in, even EXIT_REJECTED; an interruption below
        // replaces it in turn.
        status = EXIT_FAILED;
    }
    // Whatever the work found, work that was cut short is not done.
    return context.terminal.Interrupted() ? EXIT_INTERRUPTED : status;
}

namespace {

// A gate without a value (a status read) stores none when all is well.
std::vector<bool> Stored(const Gate& gate, const GateValue& value) {
    // The empty list for a status read keeps Take from calling a reply without a value
    // misunderstood.
    const GateKind& kind = KindOf(static_cast<char>(gate.address.type), static_cast<int>(gate.address.index));
    return kind.kind == ValueKind::NONE ? std::vector<bool>{} : std::vector<bool>{value.value.has_value()};
}

std::vector<bool> Stored(const BlockValue& block) {
    std::vector<bool> stored;
    for (const std::optional<int16_t>& value : block.values) {
        stored.push_back(value.has_value());
    }
    return stored;
}

}  // namespace

GateReading ReadGate(Context& context, const Gate& gate, LineWatch::Next next) {
    // Starts as failed with no value, so the early return below cannot pass for a reading.
    GateReading reading{gate, {RESULT_FAILED, std::nullopt}, std::nullopt};
    if (context.terminal.Interrupted()) {
        reading.interrupted = true;
        return reading;
    }
    judged_call::Judged judged = judged_call::JudgeRead(
        context.watch, gate.text, next,
        [&context, &gate, &reading] {
            // The lambda can run again when a first read is repeated, so it overwrites the whole
            // value; the last call's value is the one kept.
            reading.value = context.session.Read(gate);
            return judged_call::CallOutcome{reading.value.result, Stored(gate, reading.value)};
        },
        [&context] { return context.terminal.Interrupted(); });
    // A stop discards whatever the lambda stored and skips Take, leaving the reading without a
    // judgement or a suspect reason.
    if (judged.stopped) {
        reading.value = {RESULT_FAILED, std::nullopt};
        reading.interrupted = true;
    } else {
        Take({reading.suspect, reading.how, reading.interrupted}, std::move(judged.how),
             judged.outcome.result, judged.outcome.stored);
    }
    reading.first_tries = std::move(judged.first_tries);
    return reading;
}

void Revise(Context& context, GateReading& earlier) {
    const std::optional<judge::Finding> finding = context.watch.TakeRevision();
    // The revision is taken before these tests, so one that does not apply is dropped here. A
    // reading without a good judgement, or already suspect, stays as it was.
    if (!finding || !earlier.how || !earlier.how->good() || earlier.suspect) {
        return;
    }
    // Verdict, findings and suspect text change together, so the report does not show a good
    // verdict beside a suspect reason. The new finding goes first.
    earlier.how->verdict = judge::Verdict::SUSPECT;
    earlier.how->findings.insert(earlier.how->findings.begin(), *finding);
    earlier.suspect = finding->what;
}

void ReadSetpoints(Context& context, SetpointReport& report) {
    if (context.terminal.Interrupted()) {
        report.interrupted = true;
        return;
    }
    judged_call::Judged judged =
        judged_call::JudgeRead(context.watch, report.gate.text, LineWatch::Next::LAST, [&context, &report] {
            report.block = context.session.ReadBlock(report.gate);
            return judged_call::CallOutcome{report.block.result, Stored(report.block)};
        });
    // Take sets a suspect reason but does not clear one, so an old reason must go first.
    report.suspect.reset();
    Take({report.suspect, report.how, report.interrupted}, std::move(judged.how), judged.outcome.result,
         judged.outcome.stored);
    report.first_tries = std::move(judged.first_tries);
}

void WriteGate(Context& context, WriteReport& report, uint16_t value) {
    if (context.terminal.Interrupted()) {
        report.interrupted = true;
        report.sent = false;
        return;
    }
    // MORE, because a read of the compressor's state may follow this write.
    judged_call::Judged judged = judged_call::JudgeCall(
        context.watch, report.gate.text, LineWatch::Next::MORE, [&context, &report, value] {
            report.result = context.session.Write(report.gate, value);
            return judged_call::CallOutcome{report.result, {}};
        });
    Take({report.suspect, report.how, report.interrupted}, std::move(judged.how), report.result, {});
    // Sent means at least one attempt got out: NOT_SENT alone gives false, as does an empty list.
    // Without a judgement the report's earlier value stays.
    if (report.how) {
        const std::vector<judge::AttemptReport>& attempts = report.how->attempts;
        report.sent = std::any_of(attempts.begin(), attempts.end(), [](const judge::AttemptReport& a) {
            return a.outcome != judge::AttemptOutcome::WITHHELD &&
                   a.outcome != judge::AttemptOutcome::NOT_SENT;
        });
    }
    // An answer on a line that was not quiet when the run began may be one owed to an earlier run.
    report.may_have_obeyed = MayHaveObeyed(report) || (report.sent && context.watch.busy_start());
    if (!report.may_have_obeyed || context.terminal.Interrupted()) {
        return;
    }
    // What the compressor does now, read once nothing is owed on the line any more.
    context.watch.WaitForAll();
    Gate state;
    if (context.session.ParseGate(PanelDigits(report.panel) + "I3", state) == RESULT_OK) {
        report.state_after = ReadGate(context, state, LineWatch::Next::LAST);
    }
}

// All or nothing: one refused address drops the gates already parsed. An empty input gives an
// empty list, not a failure. Fail's status is not passed on, so the caller must turn the missing
// list into its own exit status.
std::optional<std::vector<Gate>> ParseGates(Context& context, const std::vector<std::string>& addresses,
                                            const std::string& from) {
    std::vector<Gate> gates;
    for (const std::string& address : addresses) {
        Gate gate;
        if (context.session.ParseGate(address, gate) != RESULT_OK) {
            const std::string why = DiagnoseGate(address).value_or("the driver refuses it");
            Fail(context, EXIT_USAGE, (from.empty() ? "" : from + ": ") + "gate '" + address + "': " + why,
                 address);
            return std::nullopt;
        }
        gates.push_back(gate);
    }
    return gates;
}

namespace {

// Gates that are no reading, which poll would find rejected every round; with what to use instead.
std::optional<std::string> NotPolled(const Gate& gate) {
    // An empty result means the gate may be polled; otherwise the text completes the error
    // message.
    const std::string panel = PanelDigits(gate.address.panel);
    switch (gate.address.type) {
        case 'S':
            return "the set-point block is read once with 'zorfr-cli setpoints " + panel + "', not polled";
        case 'R':
            return "start/stop is a command, not a reading: 'zorfr-cli start " + panel + "' or 'stop " +
                   panel + "'";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<Gate>> ParsePollGates(Context& context) {
    const Setting<std::vector<std::string>>& addresses = context.options.settings.poll_gates;
    const bool typed = addresses.origin.source == Source::COMMAND_LINE;
    const std::string from = typed ? std::string() : OriginText(addresses.origin);
    std::optional<std::vector<Gate>> gates =
        ParseGates(context, addresses.value.value_or(std::vector<std::string>{}), from);
    // When ParseGates has failed, this loops over an empty list, so its error is not reported
    // twice and the missing list is returned below.
    for (const Gate& gate : gates ? *gates : std::vector<Gate>{}) {
        if (const std::optional<std::string> why = NotPolled(gate)) {
            Fail(context, EXIT_USAGE, (from.empty() ? "" : from + ": ") + "gate '" + gate.text + "': " + *why,
                 gate.text);
            return std::nullopt;
        }
    }
    return gates;
}

void ReportError(Terminal& terminal, const ErrorReport& error, bool json,
                 const std::vector<std::string>& log) {
    // The text goes to standard error even with --json, so standard output carries the document
    // alone.
    terminal.Err(ErrorText(error));
    if (json) {
        terminal.Out(ErrorJson(error, log));
    }
}

// Returning the status unchanged lets callers report and leave in one statement.
int Fail(Context& context, int status, const std::string& what, const std::string& gate) {
    ReportError(context.terminal, {context.options.command, what, status, gate}, context.options.output.json,
                context.log.Take());
    return status;
}

}  // namespace zorfr::cli::command
