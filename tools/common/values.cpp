/*
 * Checks the words a user gives for numbers, ports and line settings, turns them into the values
 * the driver's records take, and turns such values back into words for output. The functions share
 * no state; a parser returns its value or a one-line refusal that quotes the text. Numeric ones go
 * through ParseNumber, and several replace its error with their own. Parity and stop bits use
 * tables that serve both directions, by name or letter on the way in and by code on the way out.
 */
#include "tools/common/values.h"

#include <array>
#include <charconv>
#include <cmath>

namespace zorfr::tools {
namespace {

constexpr int LAST_COM = 255;
// Four characters once unescaped, so the longest device name, that of COM255, takes 10 of the
// driver's 11.
constexpr std::string_view DEVICE_PREFIX = "\\\\.\\";

// The rates the driver's 16-bit baud field can carry.
constexpr std::array<uint16_t, 11> BAUD_RATES = {110,  300,   600,   1200,  2400, 4800,
                                                 9600, 14400, 19200, 38400, 57600};

struct Named {
    std::string_view name;
    std::string_view letter;
    uint16_t code;
};

// The codes go into the driver's records as they stand, so the numbers must not change.
constexpr std::array<Named, 5> PARITIES = {{
    {"none", "N", 0},
    {"odd", "O", 1},
    {"even", "E", 2},
    {"mark", "M", 3},
    {"space", "S", 4},
}};

// The code is not the number of bits: "1" is code 0 and "1.5" is code 1.
constexpr std::array<Named, 3> STOP_BITS = {{
    {"1", "1", 0},
    {"1.5", "1.5", 1},
    {"2", "2", 2},
}};

// Folds ASCII A-Z only, whatever the locale, and leaves other bytes alone.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower;
}

// Matches the name or its letter in any case: "Even", "E" and "e" all give code 2. The pointer is
// into the constant table, or null when nothing matches.
template <std::size_t N>
const Named* FindByName(const std::array<Named, N>& table, std::string_view text) {
    const std::string lower = Lower(text);
    for (const Named& entry : table) {
        if (entry.name == lower || Lower(entry.letter) == lower) {
            return &entry;
        }
    }
    return nullptr;
}

template <std::size_t N>
const Named* FindByCode(const std::array<Named, N>& table, uint16_t code) {
    for (const Named& entry : table) {
        if (entry.code == code) {
            return &entry;
        }
    }
    return nullptr;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

}  // namespace

Result<int32_t> ParseNumber(std::string_view what, std::string_view text, int32_t low, int32_t high) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and reports overflow as an error. Comparing
    // stop with end refuses trailing text, so "12ms" fails although its 12 parses.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return Failure{std::string(what) + ": bad number " + Quoted(text) + " (" + std::to_string(low) + "-" +
                       std::to_string(high) + ")"};
    }
    return value;
}

Result<int> ParsePanel(std::string_view text) {
    // ParseNumber alone would take "005" as 5, so the length is limited first. The empty Failure
    // only marks a refusal; its text is replaced below.
    const bool digits =
        !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == text.npos;
    const Result<int32_t> panel = digits ? ParseNumber("panel", text, FIRST_PANEL, LAST_PANEL) : Failure{};
    if (!panel) {
        return Failure{"bad panel " + Quoted(text) + " (01-99)"};
    }
    return *panel;
}

Result<std::string> ParsePort(std::string_view what, std::string_view text) {
    std::string_view rest = text;
    if (StartsWithNoCase(rest, DEVICE_PREFIX)) {
        rest.remove_prefix(DEVICE_PREFIX.size());
    }
    const std::string_view digits = StartsWithNoCase(rest, "COM") ? rest.substr(3) : std::string_view();
    // A leading zero is refused, so "COM05" does not pass for COM5. Three digits may still be too
    // many, and the range check then stops COM256.
    const bool plain = !digits.empty() && digits.size() <= 3 && digits.front() != '0' &&
                       digits.find_first_not_of("0123456789") == digits.npos;
    const Result<int32_t> number = plain ? ParseNumber(what, digits, 1, LAST_COM) : Failure{};
    if (!number) {
        return Failure{std::string(what) + ": bad port name " + Quoted(text) +
                       " (want COMn or \\\\.\\COMn, n 1-255)"};
    }
    // Rebuilt from the number, so a port has one spelling however it was typed: "com12" gets the
    // prefix, and a prefixed "com7" comes out as plain "COM7".
    const std::string name = "COM" + std::to_string(*number);
    return *number >= 10 ? std::string(DEVICE_PREFIX) + name : name;
}

Result<uint16_t> ParseBaud(std::string_view what, std::string_view text) {
    // The range is wide so that the list decides. Text that is no number also falls through to the
    // refusal below, which names the rates.
    const Result<int32_t> number = ParseNumber(what, text, 0, 1 << 30);
    for (const uint16_t rate : BAUD_RATES) {
        if (number && *number == rate) {
            return rate;
        }
    }
    return Failure{std::string(what) + ": bad baud rate " + Quoted(text) +
                   " (110 300 600 1200 2400 4800 9600 14400 19200 38400 57600)"};
}

Result<uint16_t> ParseDataBits(std::string_view what, std::string_view text) {
    const Result<int32_t> bits = ParseNumber(what, text, 5, 8);
    if (!bits) {
        return Failure{std::string(what) + ": bad data bits " + Quoted(text) + " (5-8)"};
    }
    return static_cast<uint16_t>(*bits);
}

Result<uint16_t> ParseParity(std::string_view what, std::string_view text) {
    const Named* parity = FindByName(PARITIES, text);
    if (parity == nullptr) {
        return Failure{std::string(what) + ": bad parity " + Quoted(text) + " (none|odd|even|mark|space)"};
    }
    return parity->code;
}

Result<uint16_t> ParseStopBits(std::string_view what, std::string_view text) {
    const Named* stop = FindByName(STOP_BITS, text);
    if (stop == nullptr) {
        return Failure{std::string(what) + ": bad stop bits " + Quoted(text) + " (1|1.5|2)"};
    }
    return stop->code;
}

// A code outside the table still gives a text, such as "parity 7", so output never fails on it.
std::string ParityName(uint16_t code) {
    const Named* parity = FindByCode(PARITIES, code);
    return parity != nullptr ? std::string(parity->name) : "parity " + std::to_string(code);
}

std::string StopBitsName(uint16_t code) {
    const Named* stop = FindByCode(STOP_BITS, code);
    return stop != nullptr ? std::string(stop->name) : "stop code " + std::to_string(code);
}

// An unknown parity or stop code becomes "?", which keeps the shape of the text: "9600 8?1".
std::string LineName(uint32_t baud, uint16_t data_bits, uint16_t parity, uint16_t stop_bits) {
    const Named* p = FindByCode(PARITIES, parity);
    const Named* s = FindByCode(STOP_BITS, stop_bits);
    return std::to_string(baud) + " " + std::to_string(data_bits) + std::string(p ? p->letter : "?") +
           std::string(s ? s->letter : "?");
}

// Keeps the last two digits only: 7 gives "07", but 105 would give "05", so pass a panel number
// already checked.
std::string PanelDigits(int panel) {
    return std::string(1, static_cast<char>('0' + panel / 10 % 10)) + static_cast<char>('0' + panel % 10);
}

// lround takes halves away from zero, so 12.5 is shown as 13 ms.
std::string Ms(double ms) {
    return std::to_string(std::lround(ms)) + " ms";
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace zorfr::tools
