// The system's error codes in words, for messages: "error 5 (access denied)".
#pragma once

#include <cstdint>
#include <string>

namespace zorfr::tools {

std::string SystemErrorText(uint32_t error);

}  // namespace zorfr::tools
