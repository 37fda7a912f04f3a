#include "panel/decode.h"

#include <cstring>

#include "gates/text_fields.h"

namespace zorfr {
namespace {

// The status letters of the 12-byte I reply, by gate index: byte position and letter -> value.
struct LetterValue {
    char letter;
    int16_t value;
};

struct StatusField {
    size_t position;
    LetterValue map[4];
};

constexpr StatusField STATUS_FIELDS[] = {
    {3, {{'A', 1}, {'M', 0}, {'R', 2}}},            // I2 slide valve mode
    {4, {{'D', 2}, {'O', 0}, {'R', 1}}},            // I3 compressor state
    {5, {{'A', 2}, {'M', 1}, {'O', 0}, {'R', 3}}},  // I4 compressor mode
    {6, {{'A', 1}, {'C', 2}, {'N', 0}}},            // I5 alarm state
};

constexpr size_t ANNUNCIATOR_FIRST = 104;
constexpr size_t ANNUNCIATOR_STEP = 42;
constexpr int ANNUNCIATOR_POSITIONS = 6;

bool DecodeNumber(const char* reply, size_t length, int width, int16_t* value) {
    int32_t number = 0;
    if (!ConvertDecimalField(reply, length, width, &number)) {
        return false;
    }
    *value = static_cast<int16_t>(number);
    return true;
}

bool DecodeStatusLetter(const StatusField& field, const char* reply, size_t length, int16_t* value) {
    if (field.position >= length) {
        return false;
    }
    for (const LetterValue& lv : field.map) {
        if (lv.letter != '\0' && lv.letter == reply[field.position]) {
            *value = lv.value;
            return true;
        }
    }
    return false;
}

bool DecodeStatus(int32_t index, const char* reply, size_t length, int16_t* value) {
    if (index == 1) {
        return DecodeNumber(reply, length, 3, value);
    }
    if (index >= 2 && index <= 5) {
        return DecodeStatusLetter(STATUS_FIELDS[index - 2], reply, length, value);
    }
    return false;  // any other index reads the reply and keeps the value
}

// Three characters compared in place: built for size, the compiler would make a memcmp a C runtime call.
bool ShowsStars(const char* at) {
    return at[0] == '*' && at[1] == '*' && at[2] == '*';
}

// A bit for every position that does not show "***"; page 4 has only two positions.
int16_t DecodeAnnunciators(int32_t index, const char* reply, size_t length) {
    int mask = 0;
    for (int k = 0; k < ANNUNCIATOR_POSITIONS; ++k) {
        const size_t at = ANNUNCIATOR_FIRST + ANNUNCIATOR_STEP * static_cast<size_t>(k);
        if (at + 3 > length || !ShowsStars(reply + at)) {
            mask |= 1 << k;
        }
    }
    return static_cast<int16_t>(index == 4 ? mask & 3 : mask);
}

// Only the skipping of leading blanks is bounded by the field, so a blank field gives no value instead of
// running on to the digits of a field further along the screen. The number after the blanks is read at the
// field's width, so it may reach past the field's last column.
bool DecodeSetpoint(const SetpointField& field, const char* reply, size_t length, int16_t* value) {
    if (field.offset >= length) {
        return false;
    }
    const char* text = reply + field.offset;
    const size_t room = length - field.offset;
    const size_t width = static_cast<size_t>(field.width);
    const size_t blanks = CountLeadingBlanks(text, width < room ? width : room);
    return blanks < width && DecodeNumber(text + blanks, room - blanks, field.width, value);
}

}  // namespace

const SetpointField SETPOINT_FIELDS[9] = {
    {59, 3}, {101, 3}, {143, 3}, {184, 4}, {226, 4}, {271, 3}, {313, 3}, {288, 3}, {331, 2},
};

void DecodeSetpointScreen(const char* reply, size_t length, void* values) {
    for (size_t k = 0; k < 9; ++k) {
        int16_t value = 0;
        if (DecodeSetpoint(SETPOINT_FIELDS[k], reply, length, &value)) {
            std::memcpy(static_cast<char*>(values) + 2 * k, &value, sizeof value);
        }
    }
}

bool DecodeSingleReply(int32_t type, int32_t index, const char* reply, size_t length, int16_t* value) {
    switch (type) {
        case 'I':
            return index == 6 ? DecodeNumber(reply, length, 3, value)
                              : DecodeStatus(index, reply, length, value);
        case 'P':
        case 'T':
            return DecodeNumber(reply, length, 4, value);
        case 'A':
            *value = DecodeAnnunciators(index, reply, length);
            return true;
    }
    return false;
}

}  // namespace zorfr
