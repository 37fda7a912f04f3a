// The driver's banner is code page 437; terminals and JSON want UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zorfr::tools {

// Bytes 0x80-0xFF become their code page 437 characters in UTF-8; ASCII stays as it is.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace zorfr::tools
