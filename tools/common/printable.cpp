/*
 * Turns raw line bytes into text a person can read, one byte at a time and without state, as
 * spaced hex pairs or as escaped ASCII.
 */
#include "tools/common/printable.h"

namespace zorfr::tools {
namespace {

constexpr char DIGITS[] = "0123456789ABCDEF";

// Takes the byte unsigned, so the shift gives 0-15 for bytes from 0x80 up too; 0x3F picks digits 3
// and 15, "3F".
std::string HexByte(unsigned char byte) {
    return {DIGITS[byte >> 4], DIGITS[byte & 0x0F]};
}

}  // namespace

std::string Hex(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        text += (text.empty() ? "" : " ") + HexByte(static_cast<unsigned char>(c));
    }
    return text;
}

std::string Printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x" + HexByte(byte);
        }
    }
    return text;
}

}  // namespace zorfr::tools
