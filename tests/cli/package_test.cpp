// zorfr-cli's folder: its console log is marked as what it is and never loads into another program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// A file in the build folder, named from this program's place in build/tests.
std::string BuildPath(const std::string& relative) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    path.erase(path.find_last_of("\\/"));
    path.erase(path.find_last_of("\\/") + 1);
    return path + relative;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring FileDescription(const std::string& path) {
    DWORD ignored = 0;
    std::vector<char> data(GetFileVersionInfoSizeA(path.c_str(), &ignored));
    if (data.empty() || !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
        return L"";
    }
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                        reinterpret_cast<void**>(&text), &length)) {
        return L"";
    }
    return text;
}

TEST(ConsoleLog, SaysInItsPropertiesThatItIsNotTheHostsLibrary) {
    EXPECT_EQ(FileDescription(BuildPath("cli\\KASTOR.dll")),
              L"zorfr-cli console log \u2014 not the host's KASTOR library");
}

TEST(ConsoleLog, RefusesToLoadIntoAnotherProgram) {
    SetLastError(0);
    HMODULE module = LoadLibraryA(BuildPath("cli\\KASTOR.dll").c_str());
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
}

TEST(Folder, HoldsTheToolItsDriverAndItsLogAwayFromTheHostsFiles) {
    for (const char* file : {"zorfr-cli.exe", "zorfr.dll", "KASTOR.dll", "README.txt"}) {
        EXPECT_TRUE(Exists(BuildPath(std::string("cli\\") + file))) << file;
    }
    EXPECT_TRUE(Exists(BuildPath("bin\\zorfr.dll")));
    EXPECT_FALSE(Exists(BuildPath("bin\\KASTOR.dll")));
}

}  // namespace
