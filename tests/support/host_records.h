// The records a host hands the driver, built byte by byte at the host's offsets, each inside guard bytes.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/guarded.h"
#include "tests/support/raw_record.h"

namespace zorfr::test {

// Line settings as the host's records hold them: baud, data bits, stop bits (0: one, 1: one and a half,
// 2: two) and parity (0 none, 1 odd, 2 even, 3 mark, 4 space).
struct LineRecord {
    uint16_t baud = 9600, data_bits = 8, stop_bits = 0, parity = 0;
};
// The panels' own format, 9600 8E1. On a pty a reopen asking only for parity fails (the pty refuses it), so
// line tests that reopen a port use the default, no parity.
constexpr LineRecord PANEL_LINE{9600, 8, 0, 2};

// A device name field holds 12 bytes: a longer `device` is cut to 12 and then has no NUL.
Guarded OpenRecord(const std::string& device, int32_t enable, int32_t ticks, const LineRecord& line = {});
Guarded ReconfigureRecord(const std::string& device, int32_t ticks, const LineRecord& line = {});

struct GateWords {
    int32_t panel, type, index;
};
// `text` may be null for a record whose address pointer is null; so may `value`.
Guarded AccessRecord(Guarded* text, GateWords gate, Guarded* value);
Guarded DefinitionRecord(Guarded* text, int32_t count);
Guarded Text(const std::string& text);
// A single gate's 4-byte buffer (host bytes 0-1 filled) or the 18-byte block, holding `single` at byte 2.
Guarded ValueRecord(size_t size, uint16_t single);

}  // namespace zorfr::test
