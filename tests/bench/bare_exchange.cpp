#include "tests/bench/bare_exchange.h"

#include <windows.h>

namespace zorfr::bench {

// No SetCommState: the driver's open has already set the line, and a pty refuses a repeat of its parity
// setting. Only the reply timeout belongs to the handle.
BareLine::BareLine(const std::string& device, uint32_t reply_timeout_ms) : port_(device, reply_timeout_ms) {}

bool BareLine::Exchange(const char* command, uint32_t reply_chars, uint32_t pause_ms) {
    // The driver's own pause before a read, which the panels need: part of the exchange measured.
    if (pause_ms > 0) {
        Sleep(pause_ms);
    }
    const bool clean = port_.Waiting() == 0;
    const bool sent = port_.Write(command);
    size_t got = 0;
    while (got < reply_chars) {
        const std::string more = port_.ReadSome(reply_chars - got);
        if (more.empty()) {
            return false;
        }
        got += more.size();
    }
    return sent && clean;
}

}  // namespace zorfr::bench
