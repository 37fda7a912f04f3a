// What is wrong with a gate address, in the words of the part that is wrong: "I index 7 is outside 1-6",
// "the panel number has two digits: 05I1?". The driver's verdict decides whether a gate is used; this only
// explains a refusal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorfr::cli {

// None when the address has no fault the tool knows of.
std::optional<std::string> DiagnoseGate(std::string_view address);

}  // namespace zorfr::cli
