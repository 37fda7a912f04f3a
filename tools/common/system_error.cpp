/*
 * Puts a system error code into words for messages, from a short table searched front to back. A
 * code not in the table gives the number alone: 1234 becomes "error 1234".
 */
#include "tools/common/system_error.h"

#include <array>
#include <string_view>

namespace zorfr::tools {
namespace {

struct Named {
    uint32_t code;
    std::string_view name;
};

constexpr std::array<Named, 7> SYSTEM_ERRORS = {{
    {2, "no such file or device"},
    {3, "no such path"},
    {5, "access denied"},
    {6, "invalid handle"},
    {31, "device not working"},
    {32, "in use by another program"},
    {87, "invalid parameter"},
}};

}  // namespace

std::string SystemErrorText(uint32_t error) {
    std::string text = "error " + std::to_string(error);
    for (const Named& e : SYSTEM_ERRORS) {
        if (e.code == error) {
            text += " (" + std::string(e.name) + ")";
        }
    }
    return text;
}

}  // namespace zorfr::tools
