/*
 * Lists the gates the soak uses and derives from a table row what a request on it sends and should
 * give back. CommandFor and Address build the texts for a panel, while ShownValue turns the
 * simulator's field text into the number expected in the value buffer. JunkValue gives that number
 * for a reply of junk, or nothing when junk decodes to no value.
 */
#include "tests/soak/gate_kinds.h"

namespace zorfr::soak {

constexpr int STATUS = 12, VALUE = 5, SCREEN = 336;

const std::array<GateKind, 20> GATE_KINDS = {{
    {"I1", Access::READ, "I", STATUS, "slide", Decode::NUMBER, ""},
    {"I2", Access::READ, "I", STATUS, "slide_mode", Decode::LETTER, "MAR"},
    {"I3", Access::READ, "I", STATUS, "state", Decode::LETTER, "ORD"},
    {"I4", Access::READ, "I", STATUS, "mode", Decode::LETTER, "OMAR"},
    {"I5", Access::READ, "I", STATUS, "alarm", Decode::LETTER, "NAC"},
    {"I6", Access::READ, "A", VALUE, "amps", Decode::NUMBER, ""},
    {"P1", Access::READ, "PS", VALUE, "p_suction", Decode::NUMBER, ""},
    {"P2", Access::READ, "PD", VALUE, "p_discharge", Decode::NUMBER, ""},
    {"P3", Access::READ, "PO", VALUE, "p_oil", Decode::NUMBER, ""},
    {"P4", Access::READ, "PF", VALUE, "p_filter", Decode::NUMBER, ""},
    {"T1", Access::READ, "TS", VALUE, "t_suction", Decode::NUMBER, ""},
    {"T2", Access::READ, "TD", VALUE, "t_discharge", Decode::NUMBER, ""},
    {"T3", Access::READ, "TO", VALUE, "t_oil", Decode::NUMBER, ""},
    {"T4", Access::READ, "TP", VALUE, "t_separator", Decode::NUMBER, ""},
    {"A1", Access::READ, "DA1", SCREEN, "ann1", Decode::PAGE, ""},
    {"A2", Access::READ, "DA2", SCREEN, "ann2", Decode::PAGE, ""},
    {"A3", Access::READ, "DA3", SCREEN, "ann3", Decode::PAGE, ""},
    {"A4", Access::READ, "DA4", SCREEN, "ann4", Decode::PAGE_LOW2, ""},
    {"S1", Access::BLOCK, "DS", SCREEN, "", Decode::SET_POINTS, ""},
    {"R", Access::WRITE, "", VALUE, "", Decode::NONE, ""},
}};

namespace {

// Bit k stands for position k + 1 when it is not active.
int16_t PageMask(std::string_view page) {
    int mask = 0;
    for (size_t k = 0; k < page.size(); ++k) {
        // A page text of "*-*-" sets bits 1 and 3, which gives 2 + 8 = 10.
        mask |= page[k] == '*' ? 0 : 1 << k;
    }
    return static_cast<int16_t>(mask);
}

std::string TwoDigits(int panel) {
    // Holds for panels 0 to 99: 7 gives "07".
    return std::string{char('0' + panel / 10), char('0' + panel % 10)};
}

}  // namespace

int16_t ShownValue(const GateKind& kind, std::string_view text) {
    switch (kind.decode) {
        case Decode::LETTER:
            // The text must not be empty. A letter not in the list gives npos, which becomes -1
            // here.
            return static_cast<int16_t>(kind.letters.find(text[0]));
        case Decode::PAGE:
            return PageMask(text);
        case Decode::PAGE_LOW2:
            return static_cast<int16_t>(PageMask(text) & 3);
        default:
            return static_cast<int16_t>(std::stoi(std::string(text)));
    }
}

std::optional<int16_t> JunkValue(const GateKind& kind) {
    switch (kind.decode) {
        case Decode::PAGE:
            return 0x3F;
        case Decode::PAGE_LOW2:
            return 3;
        default:
            return std::nullopt;
    }
}

std::string CommandFor(const GateKind& kind, int panel, uint16_t value) {
    if (kind.access == Access::WRITE) {
        // Any value but 1 is a stop; PredictWrite splits starts from stops by the same test, so
        // the two must change together.
        return "#" + TwoDigits(panel) + (value == 1 ? "R" : "S") + TwoDigits(panel);
    }
    return "#" + TwoDigits(panel) + std::string(kind.command);
}

std::string Address(const GateKind& kind, int panel) {
    return TwoDigits(panel) + std::string(kind.suffix);
}

}  // namespace zorfr::soak
