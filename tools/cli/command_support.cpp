/*
 * Carries out the steps the command runners share: LineOf settles the line, Open and Close work
 * the driver's session on it, ParseGates turns addresses into gates, and Fail reports an error.
 * The exit status runs through them: Open writes it only when it fails, and Close takes the status
 * so far and returns the one to end with.
 */
#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
#include "tools/cli/gate_diagnosis.h"
#include "tools/cli/output/json.h"
#include "tools/cli/output/text.h"

namespace zorfr::cli::command {

LineReport LineOf(const Context& context) {
    const LineSettings defaults = context.session.Info().default_line;
    const LineInForce line =
        ResolveLine(context.options.settings, defaults, DefaultTimeoutMs(context.options.command));
    // Each value but the port is dereferenced without a test, so ResolveLine must have filled it
    // from the settings or a default.
    const LineSettings settings{.baud = *line.baud.value,
                                .data_bits = *line.data_bits.value,
                                .stop_bits = *line.stop_bits.value,
                                .parity = *line.parity.value};
    return {line.port.value.value_or(""), settings, *line.timeout_ms.value};
}

bool Open(Context& context, const LineReport& line, int& status) {
    const int32_t result = context.session.Open({line.port, TimeoutTicks(line.timeout_ms), line.line});
    if (result == RESULT_OK) {
        return true;
    }
    // Why it did not open is for the port checks to say; the driver's result says only that.
    const LineSettings& l = line.line;
    status = Fail(context, result == RESULT_REJECTED ? EXIT_REJECTED : EXIT_FAILED,
                  "cannot open " + line.port + " at " + LineName(l.baud, l.data_bits, l.parity, l.stop_bits));
    return false;
}

int Close(Context& context, const LineReport& line, int status) {
    // A failed close overrides the status so far. It goes straight to standard error and not
    // through Fail, so the caller can still print its one JSON result.
    if (context.session.Close() == RESULT_OK) {
        return status;
    }
    context.terminal.Err("zorfr-cli: the driver could not close " + line.port + "\n");
    return EXIT_FAILED;
}

std::optional<std::vector<Gate>> ParseGates(Context& context, const std::vector<std::string>& addresses,
                                            const std::string& from) {
    std::vector<Gate> gates;
    for (const std::string& address : addresses) {
        Gate gate;
        // The first address the driver refuses ends the loop, and no partial list is returned.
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

void ReportError(Terminal& terminal, const ErrorReport& error, bool json,
                 const std::vector<std::string>& log) {
    // The text goes out in JSON mode too; the document is added on standard output.
    terminal.Err(ErrorText(error));
    if (json) {
        terminal.Out(ErrorJson(error, log));
    }
}

int Fail(Context& context, int status, const std::string& what, const std::string& gate) {
    ReportError(context.terminal, {context.options.command, what, status, gate}, context.options.output.json,
                context.log.Take());
    return status;
}

}  // namespace zorfr::cli::command
