#include "serial/win32_api.h"

namespace zorfr {
namespace {

const Win32Api SYSTEM = {
    ::CreateFileA, ::CloseHandle,    ::GetCommState, ::SetCommState, ::GetCommTimeouts, ::SetCommTimeouts,
    ::SetupComm,   ::ClearCommError, ::ReadFile,     ::WriteFile,    ::Sleep,
};

const Win32Api* installed = nullptr;

}  // namespace

const Win32Api& Platform() {
    return installed != nullptr ? *installed : SYSTEM;
}

void UsePlatform(const Win32Api* api) {
    installed = api;
}

}  // namespace zorfr
