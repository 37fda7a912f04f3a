// The text fields of gate addresses and of the panels' replies: a decimal field as the reply decoder
// reads it, the blanks before one, an upper-cased copy of an address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorfr {

// Skips leading white space, then reads an optional sign and decimal digits, consuming at most `width`
// characters after the white space (the sign counts as one; widths above 9 count as 9). Never reads past
// `length` bytes or a NUL.
// Gives false, and leaves *value alone, when no digit was read.
bool ConvertDecimalField(const char* text, size_t length, int width, int32_t* value);

// How many blanks (space, tab, LF, VT, FF, CR) `text` starts with, looking at no more than `limit` bytes.
size_t CountLeadingBlanks(const char* text, size_t limit);

// Copies `text` upper-casing a-z only, NUL-terminated, truncated to fit `size` bytes. Gives the length
// of the source text (a null source counts as empty).
size_t UpperCaseCopy(const char* text, char* out, size_t size);

}  // namespace zorfr
