// Gate addresses: "05T2" is panel 05, type T, index 2. Parsing checks the text and decodes it into the
// words every later access to the gate carries.
#pragma once

#include "host/records.h"

namespace zorfr {

constexpr int32_t GATE_ATTRIBUTE_1 = 255;
constexpr int32_t GATE_ATTRIBUTE_2 = 16;

// The allowed characters of each position, in order; an address has at most this many characters.
extern const char* const ADDRESS_CHARSETS[4];

// True when every character of the (upper-cased) text is allowed at its position; an empty text passes.
bool CheckAddressCharacters(const char* text);

// Validates `address` and writes the decoded words into `gate`. Fields written before a rejection keep
// their new values, as the host may rely on.
int32_t ParseGateAddress(const char* address, GateAddress& gate);

}  // namespace zorfr
