// Text laid out in columns that stay aligned whatever their cells hold, UTF-8 included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorfr::cli {

enum class Align { LEFT, RIGHT };

// Characters on a console: code points, each one column wide (the tool writes none wider).
std::size_t DisplayWidth(std::string_view utf8);
std::string PadTo(std::string text, std::size_t width, Align align);
// The text in at most `width` characters: cut, its last one a '~' to show that it was.
std::string CutTo(std::string text, std::size_t width);

// The text in lines of at most `width` characters, broken at spaces. Lines its author broke (long ones
// whose next line goes on where they do) are joined first; a broken line goes on under the start of its
// description (the column after its first gap of two spaces or more, as in a list of options), else under
// its own first character. A word longer than the width is left whole.
std::string Wrapped(std::string_view text, std::size_t width);

// Each column as wide as its widest cell, two spaces between them; `pad_last` pads the last column too, so
// that every line has the same width.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows,
                                 const std::vector<Align>& aligns, bool pad_last = false);

}  // namespace zorfr::cli
