// Line bytes for people: hex, and text with control bytes escaped.
#pragma once

#include <string>
#include <string_view>

namespace zorfr::tools {

// "23 30 35"
std::string Hex(std::string_view bytes);
// Printable ASCII as it is; CR, LF and tab as \r, \n and \t, a backslash as \\, any other byte as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace zorfr::tools
