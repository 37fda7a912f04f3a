/*
 * Explains in one sentence why a typed gate address is malformed, or returns nothing when it finds
 * no fault. DiagnoseGate upper-cases the text and then checks it from left to right, panel number,
 * type letter and index, stopping at the first finding. The order matters: the later steps read
 * fixed positions and rely on exactly two leading digits.
 */
#include "tools/cli/command_line/gate_diagnosis.h"

#include <array>

namespace zorfr::cli {
namespace {

using Diagnosis = std::optional<std::string>;

struct TypeRange {
    char type;
    int low;  // 0: takes no index
    int high;
    bool blank;  // a blank index is allowed (reads the status, gives no value)
};

// The letters are repeated in TYPE_LETTERS for the messages, so the two must be changed together.
constexpr std::array<TypeRange, 6> TYPES = {{
    {'I', 1, 6, true},
    {'P', 1, 4, false},
    {'T', 1, 4, false},
    {'A', 1, 4, true},
    {'S', 1, 9, true},
    {'R', 0, 0, false},
}};

constexpr std::string_view TYPE_LETTERS = "I P T A S R";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Only a to z are changed, whatever the locale; other bytes pass through and appear in the
        // message as typed.
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

const TypeRange* FindType(char type) {
    for (const TypeRange& range : TYPES) {
        if (range.type == type) {
            return &range;
        }
    }
    return nullptr;
}

std::string Range(const TypeRange& type) {
    return std::to_string(type.low) + "-" + std::to_string(type.high);
}

Diagnosis Panel(const std::string& address) {
    std::size_t digits = 0;
    while (digits < address.size() && IsDigit(address[digits])) {
        ++digits;
    }
    if (digits == 0) {
        return "a gate starts with its two-digit panel number (01-99), e.g. 05I1";
    }
    if (digits == 1) {
        // For "5I1" this suggests 05I1.
        return "the panel number has two digits: 0" + address + "?";
    }
    if (digits > 2) {
        return "the panel number has two digits (01-99), not " + std::to_string(digits) + " ('" +
               address.substr(0, digits) + "')";
    }
    if (address.substr(0, 2) == "00") {
        return "there is no panel 00 (01-99)";
    }
    return std::nullopt;
}

Diagnosis Index(const TypeRange& type, const std::string& panel, std::string_view index) {
    const std::string letter(1, type.type);
    // Tested first, because the range messages below make no sense for a type without an index:
    // "05R" passes and "05R1" is answered with 05R.
    if (type.low == 0) {
        return index.empty() ? Diagnosis() : letter + " (start/stop) takes no index: " + panel + letter;
    }
    if (index.empty()) {
        return "type " + letter + " needs an index " + Range(type) + ", e.g. " + panel + letter + "1";
    }
    // Exactly one space counts as blank, so "05I " passes while "05P " is reported as not a
    // number.
    if (index == " " && type.blank) {
        return std::nullopt;
    }
    if (!IsDigit(index.front())) {
        return letter + " index '" + std::string(index) + "' is not a number (" + Range(type) + ")";
    }
    std::size_t digits = 0;
    while (digits < index.size() && IsDigit(index[digits])) {
        ++digits;
    }
    // For "05I1X" this names 'X' as the surplus and suggests 05I1.
    if (digits < index.size()) {
        return "'" + std::string(index.substr(digits)) +
               "' after the index: a gate ends with its index, e.g. " + panel + letter +
               std::string(index.substr(0, 1));
    }
    // The digit count is needed as well as the range: for "05I12" the first digit alone would fall
    // inside 1-6.
    const bool inside = digits == 1 && index.front() - '0' >= type.low && index.front() - '0' <= type.high;
    return inside ? Diagnosis() : letter + " index " + std::string(index) + " is outside " + Range(type);
}

}  // namespace

std::optional<std::string> DiagnoseGate(std::string_view typed) {
    const std::string address = Upper(typed);
    if (address.empty()) {
        return "an empty gate address (e.g. 05I1)";
    }
    // A diagnosis that holds a value is a fault, so true here means stop.
    if (Diagnosis panel = Panel(address)) {
        return panel;
    }
    // Ends here so that a missing letter gets its own message; past this point there is a
    // character at position 2.
    if (address.size() == 2) {
        return "no gate type after the panel number (" + std::string(TYPE_LETTERS) + "), e.g. " + address +
               "I1";
    }
    const TypeRange* type = FindType(address[2]);
    if (type == nullptr) {
        return "no gate type " + address.substr(2, 1) + " (" + std::string(TYPE_LETTERS) + ")";
    }
    // With three characters the rest is an empty view, not an error, and Index decides whether the
    // type may go without one.
    return Index(*type, address.substr(0, 2), std::string_view(address).substr(3));
}

}  // namespace zorfr::cli
