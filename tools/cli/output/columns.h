// Text laid out in columns that stay aligned whatever their cells hold, UTF-8 included.
#pragma once

#include <string>
#include <vector>

namespace zorfr::cli {

enum class Align { LEFT, RIGHT };

std::string PadTo(std::string text, std::size_t width, Align align);
// The text in at most `width` characters: cut, its last one a '~' to show that it was.
std::string CutTo(std::string text, std::size_t width);

// Each column as wide as its widest cell, two spaces between them; `pad_last` pads the last column too, so
// that every line has the same width.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows,
                                 const std::vector<Align>& aligns, bool pad_last = false);

}  // namespace zorfr::cli
