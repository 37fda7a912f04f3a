// zorfr-cli's folder: its console log is marked as what it is and never loads into another program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/driver_loader.h"
#include "tests/support/version_info.h"

namespace zorfr::test {
namespace {

// True for a directory as well as a file; a lookup that fails for whatever reason, not just
// absence, gives false.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(ConsoleLog, SaysInItsPropertiesThatItIsNotTheHostsLibrary) {
    const VersionInfo info = ReadVersionInfo(BuildPath("cli\\KASTOR.dll"));
    EXPECT_EQ(info.file_description, L"zorfr-cli console log \u2014 not the host's KASTOR library");
    // The empty wide literal joins the macro's narrow one and makes the whole string wide, so the
    // macro must expand to a string literal.
    EXPECT_EQ(info.file_version, std::wstring(L"" ZORFR_EXPECTED_VERSION));
}

TEST(ConsoleLog, RefusesToLoadIntoAnotherProgram) {
    // Clears the thread's error code so a stale one can't satisfy the last check.
    SetLastError(0);
    HMODULE module = LoadLibraryA(BuildPath("cli\\KASTOR.dll").c_str());
    EXPECT_EQ(module, nullptr);
    // Null alone would also fit a missing file; this code means the DLL was found and its entry
    // point returned FALSE.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
}

TEST(Folder, HoldsTheToolItsDriverAndItsLogAwayFromTheHostsFiles) {
    for (const char* file : {"zorfr-cli.exe", "zorfr.dll", "KASTOR.dll", "README.txt"}) {
        EXPECT_TRUE(Exists(BuildPath(std::string("cli\\") + file))) << file;
    }
    // Also shows that the bin path resolves, without which the absence check below would pass for
    // a wrong folder.
    EXPECT_TRUE(Exists(BuildPath("bin\\zorfr.dll")));
    EXPECT_FALSE(Exists(BuildPath("bin\\KASTOR.dll")));
}

}  // namespace
}  // namespace zorfr::test
