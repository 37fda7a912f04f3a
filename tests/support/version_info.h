// What a file's version resource says, as Explorer's file properties and inventory tools show it.
#pragma once

#include <windows.h>

#include <string>

namespace zorfr::test {

struct VersionInfo {
    bool found = false;                                              // the file has a version resource
    DWORD file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;  // the four numbers, two per word
    std::wstring file_version, product_version, product_name, file_description, original_filename;
};

VersionInfo ReadVersionInfo(const std::string& path);

}  // namespace zorfr::test
