// Requests as the interposer's recorder would give them, written as what each attempt brought: for the
// tests of the judgement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trace/line_event.h"
#include "tools/trace/request_trace.h"

namespace zorfr::test {

struct Try {
    Try(std::string reply_bytes, double after = 10, std::string discarded_bytes = "")
        : reply(std::move(reply_bytes)), after_ms(after), discarded(std::move(discarded_bytes)) {}

    std::string reply;      // what the attempt's reads brought
    double after_ms;        // when a whole reply came, after the command; a shorter one ends at the timeout
    std::string discarded;  // what the attempt's purge threw away
};

struct Script {
    Script(std::string label_text, std::string command_bytes, std::vector<Try> attempts, double start = 0,
           uint32_t timeout = 1000)
        : label(std::move(label_text)),
          command(std::move(command_bytes)),
          tries(std::move(attempts)),
          start_ms(start),
          timeout_ms(timeout) {}

    std::string label;
    std::string command;
    std::vector<Try> tries;
    double start_ms;
    uint32_t timeout_ms;
};

// The attempts laid out in time: the 20 ms pause, then for each a purge, the command and its reads, the way
// the driver reads (a short read is followed by one for the rest, which brings nothing).
trace::RequestTrace Request(const Script& script);
// Bytes that came `ms` after the request ended, while the tool waited for a quiet line.
void After(trace::RequestTrace& request, double ms, std::string bytes);
// The line went quiet after the request.
void Settle(trace::RequestTrace& request);

// One call of the driver's as the interposer reports it, with a reply timeout of 1000 ms.
trace::LineEvent Event(trace::LineCall call, double start, double end, std::string bytes = "",
                       uint32_t count = 0);

// The panel's 336-byte screens: 8 rows of 40 characters and CR LF. The set points stand at the panel's
// columns; the annunciator positions show *** when active.
std::string SetpointScreen(const std::vector<std::string>& fields);
// '*' or '-' per position; the heading names the page and, when given, the panel.
std::string AnnunciatorScreen(const std::string& active, int page = 1, const std::string& panel = "");

}  // namespace zorfr::test
