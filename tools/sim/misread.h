// What a receiver makes of characters sent with other line settings than its own (a panel set to another
// baud rate, say): the sender's bits are sampled as a UART samples them, in the middle of each of its own
// bit times, re-synchronising on every start bit it believes it sees.
#pragma once

#include <string>
#include <string_view>

#include "tools/sim/line_settings.h"

namespace zorfr::sim {

struct Misread {
    std::string bytes;
    int framing_errors = 0;  // characters whose stop bit was read as 0
    int parity_errors = 0;   // characters whose parity bit was wrong (when the receiver checks parity)
};

// `bytes` sent back to back with `sender`'s settings, then an idle line, as a receiver with `receiver`'s
// settings reads them.
Misread MisreadBytes(std::string_view bytes, const LineSettings& sender, const LineSettings& receiver);

}  // namespace zorfr::sim
