/*
 * Finds the build folder from the running program's own path and loads the driver from the bin
 * folder there.
 */
#include "tests/support/driver_loader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace zorfr::test {

std::string BuildPath(const std::string& relative) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // From C:\b\tests\t.exe the first erase leaves C:\b\tests and the second C:\b\.
    std::string path = self;
    path.erase(path.find_last_of("\\/"));      // the test folder
    path.erase(path.find_last_of("\\/") + 1);  // the build folder
    return path + relative;
}

// The text lives in a static string, so the pointer holds until the next call.
const char* BinPath(const char* file) {
    static std::string path;
    path = BuildPath(std::string("bin\\") + file);
    return path.c_str();
}

EntryPoint DriverEntry() {
    // Runs once; a failed load is kept as null and not tried again.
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
