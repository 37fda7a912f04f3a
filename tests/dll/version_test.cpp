// What Windows shows of each file the project ships, in its properties and to inventory tools: the project's
// version, the product's name and what the file is.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/driver_loader.h"
#include "tests/support/version_info.h"

namespace zorfr::test {
namespace {

struct Shipped {
    const char* path;  // in the build folder
    const wchar_t* name;
};

const Shipped SHIPPED[] = {
    {"bin\\zorfr.dll", L"zorfr.dll"},
    {"cli\\zorfr-cli.exe", L"zorfr-cli.exe"},
    {"bin\\zorfr-sim.exe", L"zorfr-sim.exe"},
};

TEST(VersionResource, EveryShippedFileCarriesTheProjectsVersion) {
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(ZORFR_EXPECTED_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    const std::wstring version(L"" ZORFR_EXPECTED_VERSION);
    for (const Shipped& file : SHIPPED) {
        SCOPED_TRACE(file.path);
        const VersionInfo info = ReadVersionInfo(BuildPath(file.path));
        ASSERT_TRUE(info.found) << "no version resource";
        EXPECT_EQ(info.file_ms, major << 16 | minor);
        EXPECT_EQ(info.file_ls, patch << 16);
        EXPECT_EQ(info.product_ms, info.file_ms);
        EXPECT_EQ(info.product_ls, info.file_ls);
        EXPECT_EQ(info.file_version, version);
        EXPECT_EQ(info.product_version, version);
        EXPECT_EQ(info.product_name, L"zorfr");
        EXPECT_EQ(info.original_filename, file.name);
        EXPECT_NE(info.file_description, L"") << "says what the file is";
    }
}

}  // namespace
}  // namespace zorfr::test
