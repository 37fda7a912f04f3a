// The program's message table, as Event Viewer reads it: a text for every event the service reports, with
// the event's line of the log in it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tools/gateway/service.h"

namespace zorfr::gateway::test {
namespace {

std::string Text(HMODULE program, uint32_t id, const char* line) {
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(line)};
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, program, id,
                                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text,
                                   reinterpret_cast<va_list*>(inserts));
    return std::string(text, n);
}

TEST(ServiceMessages, EveryEventHasItsText) {
    HMODULE program = LoadLibraryExA(ZORFR_GATEWAY_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << ZORFR_GATEWAY_EXE << ": error " << GetLastError();
    for (const uint32_t id : SYSTEM_EVENT_IDS) {
        const std::string text = Text(program, id, "panel 05 does not answer (05T2)");
        EXPECT_NE(text.find("panel 05 does not answer (05T2)"), std::string::npos)
            << id << ": '" << text << "'";
    }
    EXPECT_EQ(Text(program, 99, "x"), "") << "an id the service never reports";
    FreeLibrary(program);
}

}  // namespace
}  // namespace zorfr::gateway::test
