/*
 * Text helpers with explicit bounds: the two readers stop at a given length, and UpperCaseCopy
 * cuts its output to the buffer.
 */
#include "gates/text_fields.h"

namespace zorfr {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Nine digits always fit a 32-bit number; the driver's fields are at most four characters wide.
constexpr int MAX_WIDTH = 9;

}  // namespace

size_t CountLeadingBlanks(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && IsBlank(text[n])) {
        ++n;
    }
    return n;
}

bool ConvertDecimalField(const char* text, size_t length, int width, int32_t* value) {
    size_t at = CountLeadingBlanks(text, length);
    const size_t span = static_cast<size_t>(width < 0 ? 0 : width > MAX_WIDTH ? MAX_WIDTH : width);
    // The blanks never exceed length, so the subtraction cannot wrap. With width 3, " 12345"
    // starts at 1, ends at 4 and gives 123; with width 2, "-12" gives -1.
    const size_t end = span < length - at ? at + span : length;
    bool negative = false;
    if (at < end && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int32_t number = 0;
    bool any_digit = false;
    for (; at < end && IsDigit(text[at]); ++at) {
        number = number * 10 + (text[at] - '0');
        any_digit = true;
    }
    if (!any_digit) {
        return false;
    }
    *value = negative ? -number : number;
    return true;
}

size_t UpperCaseCopy(const char* text, char* out, size_t size) {
    size_t length = 0;
    for (; text != nullptr && text[length] != '\0'; ++length) {
        const char c = text[length];
        // Counting goes on once the buffer is full: "abcdef" into 4 bytes stores "ABC" and returns
        // 6, so a result of size or more means the copy was cut.
        if (length + 1 < size) {
            out[length] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    if (size > 0) {
        out[length < size ? length : size - 1] = '\0';
    }
    return length;
}

}  // namespace zorfr
