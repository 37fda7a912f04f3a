// Loads the built zorfr.dll as a host does and hands out its entry point.
#pragma once

#include <cstdint>
#include <string>

namespace zorfr::test {

using EntryPoint = int32_t(__stdcall*)(void* request);

// The driver from the build's bin folder (next to this program's folder); the test fails if it cannot load.
EntryPoint DriverEntry();
// Path of a file in the build's bin folder, as the host would name it.
const char* BinPath(const char* file);
// Path of a file in the build folder (the folder above this program's), e.g. "cli\\zorfr-cli.exe".
std::string BuildPath(const std::string& relative);

}  // namespace zorfr::test
