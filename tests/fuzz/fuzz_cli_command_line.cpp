// zorfr-cli's command line: any words, read as the tool reads its arguments. An error is one line; the same
// words always give the same outcome; a command that talks has a port; every gate a command takes is
// either accepted by the driver's own parser or explained, and never explained when the driver takes it.
// Input: the words, separated by NUL bytes or line ends. Words naming --config are left out: a config
// file's content has a target of its own, and a path from the input must not be read.
#include <string>
#include <vector>

#include "gates/parse.h"
#include "host/operations.h"
#include "tests/support/fuzz/check.h"
#include "tests/support/fuzz/fuzz_input.h"
#include "tools/cli/command_line/gate_diagnosis.h"
#include "tools/cli/command_line/parse.h"
#include "tools/cli/commands/table.h"

namespace {

using zorfr::fuzz::Check;
using zorfr::fuzz::OneLine;

void CheckGate(const std::string& word) {
    zorfr::GateAddress gate{};
    const bool accepted = zorfr::ParseGateAddress(word.c_str(), gate) == zorfr::RESULT_OK &&
                          word.find('\0') == std::string::npos;
    const std::optional<std::string> diagnosis = zorfr::cli::DiagnoseGate(word);
    Check(!accepted || !diagnosis);
    Check(!diagnosis || OneLine(*diagnosis));
}

// The form the driver's device field takes: COM1-COM9, and \\.\COM10-\\.\COM255, which Windows needs.
bool IsPortName(const std::string& port) {
    for (int n = 1; n <= 255; ++n) {
        if (port == (n < 10 ? "" : "\\\\.\\") + std::string("COM") + std::to_string(n)) {
            return true;
        }
    }
    return false;
}

void CheckParsed(const zorfr::cli::Options& options) {
    using zorfr::cli::Command;
    const zorfr::cli::Settings& settings = options.settings;
    if (settings.port.value) {
        Check(IsPortName(*settings.port.value));
    }
    if (settings.timeout_ms.value) {
        Check(*settings.timeout_ms.value > 0);
    }
    // Help and the version are shown before the command's arguments are looked at.
    if (options.command == Command::READ && !options.help && !options.version) {
        Check(!options.read.gates.empty());
    }
    for (const std::string& gate : options.read.gates) {
        CheckGate(gate);
    }
    if (settings.poll_gates.value) {
        for (const std::string& gate : *settings.poll_gates.value) {
            CheckGate(gate);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> words = zorfr::fuzz::Words(zorfr::fuzz::Text(data, size));
    if (zorfr::fuzz::AnyStartsWith(words, "--config")) {
        return 0;
    }
    const zorfr::cli::ParsedArguments parsed = zorfr::cli::ParseCommandLine(zorfr::fuzz::Views(words), zorfr::cli::CommandTable());
    const zorfr::cli::ParsedArguments again = zorfr::cli::ParseCommandLine(zorfr::fuzz::Views(words), zorfr::cli::CommandTable());
    Check(parsed.error == again.error && parsed.options.command == again.options.command);
    if (parsed.error) {
        Check(OneLine(*parsed.error));
        return 0;
    }
    CheckParsed(parsed.options);
    // Each word as a gate too: the explanations must hold for any text, not only what reaches a command.
    for (const std::string& word : words) {
        CheckGate(word);
    }
    return 0;
}
