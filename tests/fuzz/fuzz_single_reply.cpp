// DecodeSingleReply for any type and index, on a reply of the length its read command asks for, in a
// heap block of exactly that size. Input: the type letter, '0' + index, then the reply (zero-padded).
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

size_t ReplyLength(int32_t type, int32_t index) {
    switch (type) {
        case 'I':
            return index == 6 ? zorfr::SHORT_REPLY : zorfr::STATUS_REPLY;
        case 'P':
        case 'T':
            return zorfr::SHORT_REPLY;
        case 'A':
            return zorfr::SCREEN_REPLY;
    }
    return zorfr::STATUS_REPLY;
}

// The status letters of I2-I5: reply byte 3 + (index - 2), and the value of each letter's position.
struct StatusLetters {
    const char* letters;
    int16_t values[4];
};
constexpr StatusLetters STATUS_LETTERS[] = {
    {"AMR", {1, 0, 2}}, {"DOR", {2, 0, 1}}, {"AMOR", {2, 1, 0, 3}}, {"ACN", {1, 2, 0}}};

std::optional<int16_t> ExpectedStatus(int32_t index, const char* reply) {
    const StatusLetters& field = STATUS_LETTERS[index - 2];
    const char letter = reply[3 + index - 2];
    const char* found = letter == '\0' ? nullptr : std::strchr(field.letters, letter);
    if (found == nullptr) {
        return std::nullopt;
    }
    return field.values[found - field.letters];
}

std::optional<int16_t> Number(const char* reply, size_t length, int width) {
    const std::optional<int32_t> number = zorfr::fuzz::ReferenceDecimal(reply, length, width);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<int16_t>(*number);
}

// A bit for each of the six positions that does not show "***"; page 4 keeps two.
int16_t ExpectedAnnunciators(int32_t index, const char* reply) {
    int mask = 0;
    for (int k = 0; k < 6; ++k) {
        if (std::memcmp(reply + zorfr::test::panel_screen::AnnunciatorAt(k), "***", 3) != 0) {
            mask |= 1 << k;
        }
    }
    return static_cast<int16_t>(index == 4 ? mask & 3 : mask);
}

std::optional<int16_t> Expected(int32_t type, int32_t index, const char* reply, size_t length) {
    switch (type) {
        case 'I':
            if (index == 1 || index == 6) {
                return Number(reply, length, 3);
            }
            return index >= 2 && index <= 5 ? ExpectedStatus(index, reply) : std::nullopt;
        case 'P':
        case 'T':
            return Number(reply, length, 4);
        case 'A':
            return ExpectedAnnunciators(index, reply);
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const int32_t type = data[0];
    const int32_t index = static_cast<int8_t>(data[1]) - '0';
    const size_t length = ReplyLength(type, index);
    const auto reply = std::make_unique<char[]>(length);
    std::memcpy(reply.get(), data + 2, std::min(size - 2, length));

    constexpr int16_t UNTOUCHED = 0x5A5A;
    int16_t value = UNTOUCHED;
    const bool decoded = zorfr::DecodeSingleReply(type, index, reply.get(), length, &value);
    const std::optional<int16_t> expected = Expected(type, index, reply.get(), length);
    zorfr::fuzz::Check(decoded == expected.has_value() && value == expected.value_or(UNTOUCHED));
    return 0;
}
