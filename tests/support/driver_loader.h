// Loads the built zorfr.dll as a host does and hands out its entry point.
#pragma once

#include <cstdint>

namespace zorfr::test {

using EntryPoint = int32_t(__stdcall*)(void* request);

// The driver from the build's bin folder (next to this program's folder); the test fails if it cannot load.
EntryPoint DriverEntry();
// Path of a file in the build's bin folder, as the host would name it.
const char* BinPath(const char* file);

}  // namespace zorfr::test
