// DecodeSetpointScreen on the first 336 bytes of the input (or all of a shorter one), held in a heap block
// of exactly that size. The 18-byte value block sits at an odd address between guard bytes that must stay
// as they were; a set point that does not convert keeps its earlier value.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "decimal_reference.h"
#include "panel/commands.h"
#include "panel/decode.h"
#include "tests/support/fuzz/check.h"
#include "tests/support/panel_screen.h"

namespace {

using zorfr::fuzz::Check;
using zorfr::test::panel_screen::Field;
using zorfr::test::panel_screen::SETPOINTS;

constexpr size_t VALUES = 18;
constexpr size_t GUARD = 7;
constexpr unsigned char GUARD_BYTE = 0xC3;
// Every value starts as 0x5A5A, beyond what a field of four characters can give.
constexpr unsigned char EARLIER_BYTE = 0x5A;
constexpr int16_t EARLIER = 0x5A5A;

// Leading blanks count only inside the field's own width, so a blank field never reaches the digits of a
// field further on; from the first other character the usual conversion takes up to `width` characters.
int16_t Expected(const char* reply, size_t length, const Field& field) {
    if (field.offset >= length) {
        return EARLIER;
    }
    const char* text = reply + field.offset;
    const size_t room = length - field.offset;
    const size_t width = static_cast<size_t>(field.width);
    size_t blanks = 0;
    while (blanks < std::min(width, room) && zorfr::fuzz::IsBlank(text[blanks])) {
        ++blanks;
    }
    if (blanks == width) {
        return EARLIER;
    }
    const std::optional<int32_t> number =
        zorfr::fuzz::ReferenceDecimal(text + blanks, room - blanks, field.width);
    return number ? static_cast<int16_t>(*number) : EARLIER;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t length = std::min<size_t>(size, zorfr::SCREEN_REPLY);
    const auto reply = std::make_unique<char[]>(length);
    std::memcpy(reply.get(), data, length);
    unsigned char block[GUARD + VALUES + GUARD];
    std::memset(block, GUARD_BYTE, sizeof block);
    std::memset(block + GUARD, EARLIER_BYTE, VALUES);

    zorfr::DecodeSetpointScreen(reply.get(), length, block + GUARD);
    for (size_t i = 0; i < GUARD; ++i) {
        Check(block[i] == GUARD_BYTE && block[GUARD + VALUES + i] == GUARD_BYTE);
    }
    for (size_t k = 0; k < 9; ++k) {
        int16_t value;
        std::memcpy(&value, block + GUARD + 2 * k, sizeof value);
        Check(value == Expected(reply.get(), length, SETPOINTS[k]));
    }
    return 0;
}
