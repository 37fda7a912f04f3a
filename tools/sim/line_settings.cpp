/*
 * Checks and prints a character format such as 8E1, and lays a character out as the levels it puts
 * on the line. SetFormat validates before it stores; the other functions take the fields as valid
 * and don't check them again. AppendCharacterLevels gets its parity level from ParityBit and adds
 * as many levels as BitsPerChar counts.
 */
#include "tools/sim/line_settings.h"

namespace zorfr::sim {

Refusal SetFormat(LineSettings& line, std::string_view format) {
    static constexpr std::string_view PARITIES = "NEOMS";
    const std::string refusal =
        "bad format '" + std::string(format) + "' (want e.g. 8E1: 5-8, N/E/O/M/S, 1/2)";
    if (format.size() != 3) {
        return refusal;
    }
    const int data_bits = format[0] - '0';
    const char parity = format[1];
    const int stop_bits = format[2] - '0';
    if (data_bits < 5 || data_bits > 8 || PARITIES.find(parity) == std::string_view::npos ||
        (stop_bits != 1 && stop_bits != 2)) {
        return refusal;
    }
    // Stored once the three characters have passed, so a refused format leaves the line as it was.
    line.data_bits = data_bits;
    line.parity = parity;
    line.stop_bits = stop_bits;
    return std::nullopt;
}

std::string FormatName(const LineSettings& line) {
    return std::string{static_cast<char>('0' + line.data_bits), line.parity,
                       static_cast<char>('0' + line.stop_bits)};
}

int BitsPerChar(const LineSettings& line) {
    // 8E1 costs 1 + 8 + 1 + 1 = 11 bits, 8N1 costs 10.
    return 1 + line.data_bits + (line.parity == 'N' ? 0 : 1) + line.stop_bits;
}

bool ParityBit(char parity, bool odd_ones) {
    switch (parity) {
        case 'E':
            return odd_ones;
        case 'O':
            return !odd_ones;
        case 'M':
            return true;
        // 'S' ends here, a parity bit held at 0. 'N' has no parity bit, so callers test for it
        // first.
        default:
            return false;
    }
}

void AppendCharacterLevels(std::vector<bool>& levels, char byte, const LineSettings& line) {
    const auto bits = static_cast<unsigned>(static_cast<unsigned char>(byte));
    levels.push_back(false);
    bool ones = false;
    for (int k = 0; k < line.data_bits; ++k) {
        const bool bit = ((bits >> k) & 1U) != 0;
        levels.push_back(bit);
        // Flips on each 1: 'A' (0x41) holds two, so this ends false and even parity adds a 0.
        ones ^= bit;
    }
    if (line.parity != 'N') {
        levels.push_back(ParityBit(line.parity, ones));
    }
    levels.insert(levels.end(), static_cast<std::size_t>(line.stop_bits), true);
}

}  // namespace zorfr::sim
