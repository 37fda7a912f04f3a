// Text as a console shows it: its width in columns, and help broken anew to fit the window.
#pragma once

#include <string>
#include <string_view>

namespace zorfr::tools {

// Characters on a console: code points, each one column wide (the tools write none wider).
std::size_t DisplayWidth(std::string_view utf8);

// The text in lines of at most `width` characters, broken at spaces. Lines its author broke (long ones
// whose next line goes on where they do) are joined first; a broken line goes on under the start of its
// description (the column after its first gap of two spaces or more, as in a list of options), else under
// its own first character. A word longer than the width is left whole.
std::string Wrapped(std::string_view text, std::size_t width);

// A tool's help for a console `width` columns wide, wrapped to fit it; as written for 0 (a file or a pipe).
std::string FittedToConsole(std::string_view text, int width);

}  // namespace zorfr::tools
