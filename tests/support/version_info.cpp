/*
 * Loads a file's version resource into one buffer, then takes the four numbers from its root block
 * and the texts from its string table. The queries give pointers into that buffer, so all values
 * are copied out before it is freed.
 */
#include "tests/support/version_info.h"

#include <vector>

namespace zorfr::test {
namespace {

// A value of the US English, Unicode string table; "" if there is none.
std::wstring StringValue(std::vector<char>& data, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || length == 0) {
        return L"";
    }
    return text;
}

}  // namespace

VersionInfo ReadVersionInfo(const std::string& path) {
    VersionInfo info;
    DWORD ignored = 0;
    std::vector<char> data(GetFileVersionInfoSizeA(path.c_str(), &ignored));
    // A size of 0 leaves the buffer empty and means there is no resource to read; the caller then
    // gets found as false and empty texts.
    if (data.empty() || !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
        return info;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The length is checked before the fields are read, so a block too short for the structure is
    // left alone. Only this block decides found; the texts are looked up either way.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
        length >= sizeof *fixed) {
        info.found = true;
        info.file_ms = fixed->dwFileVersionMS;
        info.file_ls = fixed->dwFileVersionLS;
        info.product_ms = fixed->dwProductVersionMS;
        info.product_ls = fixed->dwProductVersionLS;
    }
    info.file_version = StringValue(data, L"FileVersion");
    info.product_version = StringValue(data, L"ProductVersion");
    info.product_name = StringValue(data, L"ProductName");
    info.file_description = StringValue(data, L"FileDescription");
    info.original_filename = StringValue(data, L"OriginalFilename");
    return info;
}

}  // namespace zorfr::test
