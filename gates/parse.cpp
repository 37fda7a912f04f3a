/*
 * Checks the text of a gate address and decodes it into the words of a GateAddress.
 * ParseGateAddress narrows the text in stages: total length, allowed characters by position, a
 * non-zero panel, then the length and index range that TYPE_RULES sets for the type letter. The
 * later stages work on one shared static copy and rely on what the earlier ones proved. The two
 * operations apply this to host requests, the block one adding conditions of its own.
 */
#include "gates/parse.h"

#include <cstring>

#include "gates/text_fields.h"
#include "host/log.h"
#include "host/operations.h"

namespace zorfr {
namespace {

constexpr size_t MAX_ADDRESS_LENGTH = 8;
constexpr size_t LONGEST_QUOTE = 63;

// The upper-cased copy lives here between the checks of one parse; calls never overlap.
char scratch[MAX_ADDRESS_LENGTH + 1];

struct TypeRule {
    char type;
    size_t length;
    bool has_index;
    int32_t min_index;
    int32_t max_index;
};

// A blank index gives -16, which passes the rules that have no lower bound.
constexpr int32_t ANY = 1 << 30;
constexpr TypeRule TYPE_RULES[] = {
    {'I', 4, true, -ANY, 6}, {'A', 4, true, -ANY, 4},   {'P', 4, true, 1, 4},
    {'T', 4, true, 1, 4},    {'S', 4, true, -ANY, ANY}, {'R', 3, false, 0, 0},
};

const TypeRule* RuleFor(char type) {
    for (const TypeRule& rule : TYPE_RULES) {
        if (type != '\0' && rule.type == type) {
            return &rule;
        }
    }
    return nullptr;
}

GateDefinition* DefinitionOf(const DriverRequest* request) {
    return static_cast<GateDefinition*>(request->params);
}

}  // namespace

const char* const ADDRESS_CHARSETS[4] = {"0123456789", "0123456789", "IPTSAR", "123456789 "};

// Texts of five to eight characters fit the buffer but fail here, as no position past the fourth
// has a character set. The bound is tested first, so the array is never indexed beyond its end.
bool CheckAddressCharacters(const char* text) {
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (i >= 4 || std::strchr(ADDRESS_CHARSETS[i], text[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

int32_t ParseGateAddress(const char* address, GateAddress& gate) {
    if (address == nullptr) {
        return RESULT_REJECTED;
    }
    if (std::strlen(address) > MAX_ADDRESS_LENGTH) {
        // Quoted as passed in, but never more of it than any other message shows: the host's log
        // function may format into a fixed buffer.
        char quoted[LONGEST_QUOTE + 1] = {};
        std::memcpy(quoted, address, strnlen(address, LONGEST_QUOTE));
        Log("DIVAV: Gate Address String '%s' too long", static_cast<const char*>(quoted));
        return RESULT_REJECTED;
    }
    const size_t length = UpperCaseCopy(address, scratch, sizeof scratch);
    if (!CheckAddressCharacters(scratch)) {
        return RESULT_REJECTED;
    }
    gate.attribute_1 = GATE_ATTRIBUTE_1;
    gate.attribute_2 = GATE_ATTRIBUTE_2;
    int32_t panel = 0;
    // Only an empty text converts nothing here, and gate.panel then keeps the caller's value; if
    // that is not 0, the missing type letter rejects the text below.
    if (ConvertDecimalField(scratch, length, 2, &panel)) {
        gate.panel = panel;
    }
    if (gate.panel == 0) {
        Log("DIVAV: Gate %s, Parse failed. Gate Address is 0", scratch);
        return RESULT_REJECTED;
    }
    // After a one-character text, scratch[2] may still hold a byte of an earlier parse, so the
    // length decides whether a type is read.
    const char type = length > 2 ? scratch[2] : '\0';
    gate.type = static_cast<signed char>(type);
    const TypeRule* rule = RuleFor(type);
    if (rule == nullptr || length != rule->length) {
        return RESULT_REJECTED;
    }
    if (!rule->has_index) {
        return RESULT_OK;
    }
    // "05T2" gives 2 and a blank gives -16, so "05I " passes while "05P " falls below its minimum
    // of 1.
    gate.index = scratch[3] - '0';
    return gate.index >= rule->min_index && gate.index <= rule->max_index ? RESULT_OK : RESULT_REJECTED;
}

int32_t OpParseGate(const DriverRequest* request) {
    GateDefinition* definition = DefinitionOf(request);
    return definition == nullptr ? RESULT_REJECTED : ParseGateAddress(definition->address, definition->gate);
}

int32_t OpParseBlock(const DriverRequest* request) {
    GateDefinition* definition = DefinitionOf(request);
    // This also rejects null params, so definition may be dereferenced once the result is
    // RESULT_OK.
    const int32_t result = OpParseGate(request);
    if (result != RESULT_OK) {
        return result;
    }
    const GateAddress& gate = definition->gate;
    const bool setpoint_block = gate.type == 'S' && gate.index == 1 && definition->count == SETPOINT_COUNT;
    return setpoint_block ? RESULT_OK : RESULT_REJECTED;
}

}  // namespace zorfr
