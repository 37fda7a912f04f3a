#include "tools/cli/arguments.h"
#include "tools/cli/commands.h"
#include "tools/cli/json.h"

namespace zorfr::cli::command {

LineReport LineOf(const Context& context) {
    const LineChoice& choice = context.options.line;
    const LineSettings defaults = context.session.Info().default_line;
    LineReport line{choice.port, defaults, TimeoutMs(context.options)};
    line.line.baud = choice.baud.value_or(defaults.baud);
    line.line.data_bits = choice.data_bits.value_or(defaults.data_bits);
    line.line.parity = choice.parity.value_or(defaults.parity);
    line.line.stop_bits = choice.stop_bits.value_or(defaults.stop_bits);
    return line;
}

bool Open(Context& context, const LineReport& line, int& status) {
    const int32_t result = context.session.Open({line.port, TimeoutTicks(line.timeout_ms), line.line});
    if (result == RESULT_OK) {
        return true;
    }
    const LineSettings& l = line.line;
    status = Fail(context, result == RESULT_REJECTED ? EXIT_REJECTED : EXIT_FAILED,
                  "cannot open " + line.port + " at " + LineName(l.baud, l.data_bits, l.parity, l.stop_bits));
    return false;
}

int Close(Context& context, const LineReport& line, int status) {
    if (context.session.Close() == RESULT_OK) {
        return status;
    }
    context.terminal.Err("zorfr-cli: the driver could not close " + line.port + "\n");
    return EXIT_FAILED;
}

std::optional<std::vector<Gate>> ParseGates(Context& context, const std::vector<std::string>& addresses) {
    std::vector<Gate> gates;
    for (const std::string& address : addresses) {
        Gate gate;
        if (context.session.ParseGate(address, gate) != RESULT_OK) {
            Fail(context, EXIT_USAGE,
                 "unknown gate '" + address +
                     "' (gates are two panel digits, a type and an index: 05I1-05I6, 05P1-05P4, 05T1-05T4, "
                     "05A1-05A4)");
            return std::nullopt;
        }
        gates.push_back(gate);
    }
    return gates;
}

int Fail(Context& context, int status, const std::string& what) {
    context.terminal.Err("zorfr-cli: " + what + "\n");
    if (context.options.json && status != EXIT_USAGE) {
        Json json;
        json.Begin().Field("command", CommandName(context.options.command)).Field("error", what);
        json.Field("status", status).Strings("log", context.log.Take()).End();
        context.terminal.Out(json.text() + "\n");
    }
    return status;
}

}  // namespace zorfr::cli::command
