// ConvertDecimalField against the reference, on a text in a heap block of exactly `length` bytes so
// that a read past the end is caught. Input: one width byte ('0' + width; 0xFE and 0xFF stand for the
// extreme widths), then the text.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "decimal_reference.h"
#include "gates/text_fields.h"
#include "tests/support/fuzz/check.h"

namespace {

int WidthOf(uint8_t byte) {
    switch (byte) {
        case 0xFE:
            return INT_MIN;
        case 0xFF:
            return INT_MAX;
    }
    return static_cast<int8_t>(byte) - '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int width = WidthOf(data[0]);
    const size_t length = size - 1;
    const auto text = std::make_unique<char[]>(length);
    std::memcpy(text.get(), data + 1, length);

    constexpr int32_t UNTOUCHED = 0x7EADBEEF;
    int32_t value = UNTOUCHED;
    const bool converted = zorfr::ConvertDecimalField(text.get(), length, width, &value);
    const std::optional<int32_t> expected = zorfr::fuzz::ReferenceDecimal(text.get(), length, width);
    zorfr::fuzz::Check(converted == expected.has_value() && value == expected.value_or(UNTOUCHED));
    return 0;
}
