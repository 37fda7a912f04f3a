#include "tests/support/driver_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace zorfr::test {

const char* BinPath(const char* file) {
    static std::string path;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    path = self;
    path.erase(path.find_last_of("\\/"));      // the test folder
    path.erase(path.find_last_of("\\/") + 1);  // the build folder
    path += "bin\\";
    path += file;
    return path.c_str();
}

EntryPoint DriverEntry() {
    static EntryPoint entry = [] {
        HMODULE driver = LoadLibraryA(BinPath("zorfr.dll"));
        EXPECT_NE(driver, nullptr) << "cannot load " << BinPath("zorfr.dll") << ", error " << GetLastError();
        return driver == nullptr
                   ? nullptr
                   : reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(driver, "ZorMain")));
    }();
    return entry;
}

}  // namespace zorfr::test
