// ParseGateAddress on any text and any earlier GateAddress words, and the block parse on the same input.
// Input: the address text up to the first NUL, then the earlier words (panel, type, index, attributes)
// and the block count, little-endian; missing bytes are zero.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "gates/parse.h"
#include "gates/text_fields.h"
#include "host/operations.h"
#include "tests/support/fuzz/check.h"

namespace {

using zorfr::GateAddress;
using zorfr::fuzz::Check;

struct Trailer {
    GateAddress gate;
    int32_t count;
};

Trailer TrailerOf(const uint8_t* data, size_t size) {
    Trailer trailer{};
    std::memcpy(&trailer, data, std::min(size, sizeof trailer));
    return trailer;
}

// The indexes a parsed gate may carry; a blank index is -16.
struct IndexRule {
    char type;
    int32_t low;
    int32_t high;
    bool blank_allowed;
};
constexpr IndexRule INDEX_RULES[] = {
    {'I', 1, 6, true}, {'A', 1, 4, true}, {'P', 1, 4, false}, {'T', 1, 4, false}, {'S', 1, 9, true},
};
constexpr int32_t BLANK_INDEX = ' ' - '0';

bool IndexAllowed(int32_t type, int32_t index) {
    for (const IndexRule& rule : INDEX_RULES) {
        if (rule.type == type) {
            return (index >= rule.low && index <= rule.high) || (rule.blank_allowed && index == BLANK_INDEX);
        }
    }
    return false;
}

// Digits at positions 1 and 2, a type letter at 3, an index digit or a blank at 4, nothing after.
bool CharactersAllowed(const std::string& upper) {
    constexpr std::string_view SETS[] = {"0123456789", "0123456789", "IPTSAR", "123456789 "};
    if (upper.size() > std::size(SETS)) {
        return false;
    }
    for (size_t i = 0; i < upper.size(); ++i) {
        if (SETS[i].find(upper[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::string UpperCased(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

// UpperCaseCopy into blocks of exactly `size` bytes, whole and cut short.
void CheckUpperCaseCopy(const char* text, const std::string& upper) {
    for (size_t size : {size_t{0}, size_t{1}, upper.size() / 2 + 1, upper.size() + 1}) {
        const auto out = std::make_unique<char[]>(size);
        Check(zorfr::UpperCaseCopy(text, out.get(), size) == upper.size());
        Check(size == 0 || upper.compare(0, size - 1, out.get()) == 0);
    }
}

void CheckAccepted(const std::string& upper, const GateAddress& before, const GateAddress& gate) {
    Check(upper.size() == 3 || upper.size() == 4);
    Check(gate.attribute_1 == zorfr::GATE_ATTRIBUTE_1 && gate.attribute_2 == zorfr::GATE_ATTRIBUTE_2);
    Check(gate.panel >= 1 && gate.panel <= 99 && gate.panel == (upper[0] - '0') * 10 + (upper[1] - '0'));
    Check(gate.type > 0 && gate.type < 128 &&
          std::string_view("IPTSAR").find(static_cast<char>(gate.type)) != std::string_view::npos);
    Check(gate.type == upper[2]);
    if (gate.type == 'R') {
        Check(upper.size() == 3 && gate.index == before.index);
    } else {
        Check(upper.size() == 4 && IndexAllowed(gate.type, gate.index) && gate.index == upper[3] - '0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t text_length = strnlen(reinterpret_cast<const char*>(data), size);
    const std::string address(reinterpret_cast<const char*>(data), text_length);
    const size_t rest = text_length < size ? text_length + 1 : size;
    const Trailer trailer = TrailerOf(data + rest, size - rest);
    const auto text = std::make_unique<char[]>(text_length + 1);
    std::memcpy(text.get(), address.c_str(), text_length + 1);

    GateAddress gate = trailer.gate;
    const int32_t result = zorfr::ParseGateAddress(text.get(), gate);
    Check(result == zorfr::RESULT_OK || result == zorfr::RESULT_REJECTED);
    const std::string upper = UpperCased(address);
    CheckUpperCaseCopy(text.get(), upper);
    const bool allowed = CharactersAllowed(upper);
    Check(zorfr::CheckAddressCharacters(upper.c_str()) == allowed);
    // A text that is too long or has a wrong character is turned away before any word is written.
    if (address.size() > 8 || !allowed) {
        Check(result == zorfr::RESULT_REJECTED && std::memcmp(&gate, &trailer.gate, sizeof gate) == 0);
    }
    if (result == zorfr::RESULT_OK) {
        CheckAccepted(upper, trailer.gate, gate);
    }

    // The block parse writes the same words, and takes only the set-point gate S1 with 9 values.
    zorfr::GateDefinition definition{text.get(), 0, 0, trailer.count, trailer.gate};
    const zorfr::DriverRequest request{nullptr, zorfr::FN_PARSE_BLOCK, 0, 0, &definition};
    const int32_t block = zorfr::OpParseBlock(&request);
    Check(std::memcmp(&definition.gate, &gate, sizeof gate) == 0);
    const bool setpoint_block = result == zorfr::RESULT_OK && gate.type == 'S' && gate.index == 1 &&
                                trailer.count == zorfr::SETPOINT_COUNT;
    Check(block == (setpoint_block ? zorfr::RESULT_OK : zorfr::RESULT_REJECTED));
    return 0;
}
