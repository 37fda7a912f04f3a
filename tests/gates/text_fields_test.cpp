// The decimal field reader and the upper-case copy that parsing and reply decoding share.
#include "gates/text_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zorfr {
namespace {

// No case converts to this number, so finding it afterwards shows that a failed conversion left
// the output alone.
constexpr int32_t KEPT = 7777;

struct FieldCase {
    const char* text;
    int width;
    bool converted;
    int32_t value;  // KEPT when nothing converts
};

// Leading blanks do not use up the width but a sign does: " 123x" at width 3 gives 123, while
// "-0123" at width 4 gives -12. The last row stops at nine digits, which keeps the result within
// int32_t.
const FieldCase FIELD_CASES[] = {
    {"05T2", 2, true, 5},
    {"123", 3, true, 123},
    {"1234", 3, true, 123},
    {" 123x", 3, true, 123},
    {" \t\n\v\f\r42", 2, true, 42},
    {"-012", 4, true, -12},
    {"-0123", 4, true, -12},
    {"+7", 3, true, 7},
    {"-", 3, false, KEPT},
    {"+-5", 3, false, KEPT},
    {"- 5", 3, false, KEPT},
    {"abc", 3, false, KEPT},
    {"", 3, false, KEPT},
    {"   ", 3, false, KEPT},
    {"12", 0, false, KEPT},
    {"9x9", 3, true, 9},
    {"-999", 4, true, -999},
    {"9999", 4, true, 9999},
    {"0", 1, true, 0},
    {"-1", 1, false, KEPT},
    {"999999999999", 20, true, 999999999},
};

TEST(ConvertDecimalField, ReadsSignAndDigitsWithinTheWidth) {
    for (const FieldCase& c : FIELD_CASES) {
        SCOPED_TRACE(std::string("'") + c.text + "' width " + std::to_string(c.width));
        int32_t value = KEPT;
        EXPECT_EQ(ConvertDecimalField(c.text, std::strlen(c.text), c.width, &value), c.converted);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ConvertDecimalField, NeverReadsPastTheGivenLength) {
    // A reply buffer is not NUL-terminated: blanks up to its end must not walk on into what follows.
    const char memory[] = "     123";
    int32_t value = KEPT;
    // The first digit sits at offset 5, just outside the length.
    EXPECT_FALSE(ConvertDecimalField(memory, 5, 4, &value));
    EXPECT_EQ(value, KEPT);
    // Length 7 takes in five blanks and "12"; the width would allow the 3 as well, but the length
    // ends first.
    EXPECT_TRUE(ConvertDecimalField(memory, 7, 4, &value));
    EXPECT_EQ(value, 12);
}

TEST(UpperCaseCopy, UpperCasesAsciiLettersOnly) {
    char out[32];
    // The characters {, @ and ` border the ASCII letter ranges, and \xE9 lies outside ASCII.
    EXPECT_EQ(UpperCaseCopy("05t2 az{\xE9@`", out, sizeof out), 11u);
    EXPECT_STREQ(out, "05T2 AZ{\xE9@`");
}

TEST(UpperCaseCopy, TruncatesToTheBufferButReportsTheFullLength) {
    char out[5];
    // Five bytes hold four letters and the NUL; a result of 8 tells the caller that text was cut.
    EXPECT_EQ(UpperCaseCopy("abcdefgh", out, sizeof out), 8u);
    EXPECT_STREQ(out, "ABCD");
    // A null source counts as empty text and still overwrites the earlier "ABCD".
    EXPECT_EQ(UpperCaseCopy(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace zorfr
