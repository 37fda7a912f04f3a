// Loads zorfr.dll as the host does, after binding its log to the tools' own console log; and where the
// program is.
#pragma once

#include <string>

#include "tools/common/driver_log.h"
#include "tools/common/result.h"
#include "tools/common/session.h"

namespace zorfr::tools {

struct LoadedDriver {
    EntryPoint entry;
    std::string path;  // full path of the driver that was loaded
    void* module;      // its HMODULE, for the interposer
};

// The console log must be the KASTOR.dll next to this program, with its marker; its messages then go to
// `log` first. `driver` is the zorfr.dll to load, empty for the one next to this program.
Result<LoadedDriver> LoadDriver(const std::string& driver, DriverLog& log);

// The running program's folder, with its trailing separator: the driver and the tool's .ini beside it.
std::string ProgramFolder();

}  // namespace zorfr::tools
