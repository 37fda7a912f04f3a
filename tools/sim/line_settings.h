// The serial line's speed and character format, as given by --baud and --format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/words.h"

namespace zorfr::sim {

struct LineSettings {
    int baud = 9600;
    int data_bits = 8;
    char parity = 'E';  // N, E, O, M (mark) or S (space)
    int stop_bits = 1;
};

// Takes a format such as "8E1": data bits 5-8, parity N/E/O/M/S, stop bits 1 or 2.
Refusal SetFormat(LineSettings& line, std::string_view format);

// "8E1"
std::string FormatName(const LineSettings& line);

// Start bit, data bits, parity bit if any, stop bits: what one character costs on the wire.
int BitsPerChar(const LineSettings& line);

// The parity bit that goes with data of which an odd number of bits (odd_ones) are 1.
bool ParityBit(char parity, bool odd_ones);

// The levels the character puts on the wire, a bit time each (true is a mark, the idle level): start bit,
// data bits from the lowest, parity bit if any, stop bits.
void AppendCharacterLevels(std::vector<bool>& levels, char byte, const LineSettings& line);

}  // namespace zorfr::sim
