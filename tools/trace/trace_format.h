// The text of trace lines: a stamp (request, time since it began, attempt), then what happened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/system_error.h"
#include "tools/trace/line_event.h"
#include "tools/trace/request_trace.h"

namespace zorfr::trace {

using tools::SystemErrorText;  // "error 5 (access denied)", as every message of the trace says it

struct Stamp {
    std::string_view label;  // the request, e.g. 05T2
    double ms;               // since the request began
    int attempt;             // 0: outside any attempt
};

std::string EventLine(const Stamp& stamp, std::string_view text);
// Bytes in rows of 16, hex and text side by side, `outcome` after the first row. Arrows: "->" out, "<-" in.
std::vector<std::string> BytesLines(const Stamp& stamp, std::string_view arrow, std::string_view bytes,
                                    std::string_view outcome);

// How a reply read ended, counted over the whole attempt: `attempt` already holds the read.
std::string ReadOutcome(const Attempt& attempt, const ReadRecord& read);
std::string SetupText(const LineSetup& setup);     // "9600 8E1"
std::string LineErrorsText(uint32_t line_errors);  // "framing, parity"
std::string Milliseconds(double ms);               // "12.5 ms"

}  // namespace zorfr::trace
