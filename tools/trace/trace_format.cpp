#include "tools/trace/trace_format.h"

#include <array>
#include <cstdio>

#include "tools/common/printable.h"
#include "tools/common/values.h"

namespace zorfr::trace {
namespace {

constexpr std::size_t ROW_BYTES = 16;
// Room for sixteen two-digit bytes with single spaces between them: 16 * 3 - 1 = 47.
constexpr std::size_t HEX_WIDTH = ROW_BYTES * 3 - 1;
constexpr std::size_t LABEL_WIDTH = 8;

struct Named {
    uint32_t code;
    std::string_view name;
};

constexpr std::array<Named, 5> LINE_ERRORS = {{
    {LINE_FRAMING, "framing"},
    {LINE_PARITY, "parity"},
    {LINE_OVERRUN, "overrun"},
    {LINE_RX_OVERFLOW, "input queue overflow"},
    {LINE_BREAK, "break"},
}};

std::string Padded(std::string text, std::size_t width) {
    // Longer text is never cut, so a label over 8 characters pushes the rest of its line to the
    // right.
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

std::string Prefix(const Stamp& stamp) {
    char time[32];
    // The explicit sign and the minimum width keep times aligned: 12.5 fills ten characters as
    // five spaces and +12.5.
    std::snprintf(time, sizeof time, "%+10.1f ms", stamp.ms);
    const std::string attempt = stamp.attempt > 0 ? "#" + std::to_string(stamp.attempt) : "";
    return Padded(std::string(stamp.label), LABEL_WIDTH) + time + "  " + Padded(attempt, 4);
}

}  // namespace

std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

std::string EventLine(const Stamp& stamp, std::string_view text) {
    return Prefix(stamp) + std::string(text);
}

std::vector<std::string> BytesLines(const Stamp& stamp, std::string_view arrow, std::string_view bytes,
                                    std::string_view outcome) {
    const std::string head = Prefix(stamp) + std::string(arrow) + " ";
    if (bytes.empty()) {
        return {head + Padded("(nothing)", HEX_WIDTH) + "  " + std::string(outcome)};
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size(); at += ROW_BYTES) {
        const std::string_view row = bytes.substr(at, ROW_BYTES);
        std::string line = (at == 0 ? head : std::string(head.size(), ' ')) + Padded(tools::Hex(row), HEX_WIDTH) +
                           "  \"" + tools::Printable(row) + "\"";
        if (at == 0 && !outcome.empty()) {
            line += "  " + std::string(outcome);
        }
        lines.push_back(line);
    }
    return lines;
}

std::string ReadOutcome(const Attempt& attempt, const ReadRecord& read) {
    // Bytes are summed over all the attempt's reads, but the timeout named below is this read's
    // own.
    const std::string counted =
        std::to_string(attempt.Reply().size()) + " of " + std::to_string(attempt.Expected()) + " bytes";
    const std::string timeout = "the " + std::to_string(read.timeout_ms) + " ms timeout";
    switch (attempt.End()) {
        case ReadEnd::COMPLETE:
            return "complete: " + counted + ", " + Milliseconds(read.end_ms - attempt.sent_ms) +
                   " after the command";
        case ReadEnd::SHORT:
            return "short: " + counted + " after " + timeout;
        case ReadEnd::NOTHING:
            return "nothing within " + timeout;
        case ReadEnd::REFUSED:
            return "read refused: " + counted + ", " + SystemErrorText(read.error);
        case ReadEnd::STOPPED:
            return "stopped: " + counted + " when the stop came";
        case ReadEnd::NOT_READ:
            break;
    }
    return "";
}

std::string SetupText(const LineSetup& setup) {
    return tools::LineName(setup.baud, setup.data_bits, setup.parity, setup.stop_bits);
}

std::string LineErrorsText(uint32_t line_errors) {
    std::string text;
    for (const Named& e : LINE_ERRORS) {
        // Flags are tested bit by bit, so several can be named at once; bits outside the table add
        // nothing, and no match gives an empty string.
        if ((line_errors & e.code) != 0) {
            text += (text.empty() ? "" : ", ") + std::string(e.name);
        }
    }
    return text;
}

}  // namespace zorfr::trace
