/*
 * Gets the driver's log in place before the driver itself. LoadDriver first loads the KASTOR.dll
 * beside the program, checks its marker and points its sink at the caller's DriverLog; only then
 * does it load the driver, compare the KASTOR.dll handles and look up ZorMain. A step that fails
 * ends the load with a one-line Failure.
 */
#include <windows.h>

#include <cstring>

#include "tools/common/console_log/console_log.h"
#include "tools/common/driver_loader.h"

namespace zorfr::tools {
namespace {

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

std::string LastError() {
    return "error " + std::to_string(GetLastError());
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Called from the console log's C interface: nothing may escape it.
int Forward(int32_t level, const char* text, void* context) {
    try {
        return static_cast<DriverLog*>(context)->Receive(level, text) ? 1 : 0;
    } catch (...) {
        // The message could not be kept, so nonzero makes the console log print it instead.
        return 1;
    }
}

// The console log is loaded first and by full path, so the driver's import of KASTOR.dll binds to it and
// never to a host's library elsewhere on the search path.
Result<HMODULE> LoadConsoleLog(DriverLog& log) {
    const std::string path = ProgramFolder() + "KASTOR.dll";
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        return Failure{"cannot load its console log " + path + " (" + LastError() + ")"};
    }
    const auto marker = Export<MarkerFunction>(module, CONSOLE_LOG_MARKER_EXPORT);
    const auto set_sink = Export<SetSinkFunction>(module, CONSOLE_LOG_SINK_EXPORT);
    // The null checks come first, as marker() is called through the pointer; the text is compared
    // by content because it lives in another module.
    if (marker == nullptr || set_sink == nullptr || std::strcmp(marker(), CONSOLE_LOG_MARKER) != 0) {
        FreeLibrary(module);
        return Failure{path + " is not zorfr-cli's console log (a foreign KASTOR.dll?): refusing to run"};
    }
    // The console log keeps this bare pointer, so `log` must outlive the driver's messages.
    set_sink(Forward, &log);
    return module;
}

}  // namespace

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Cuts after the last separator: C:\tools\zorfr-cli.exe gives C:\tools\. With no separator,
    // npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

Result<LoadedDriver> LoadDriver(const std::string& driver, DriverLog& log) {
    const Result<HMODULE> console_log = LoadConsoleLog(log);
    if (!console_log) {
        return Failure{console_log.error()};
    }
    const std::string path = driver.empty() ? ProgramFolder() + "zorfr.dll" : driver;
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        return Failure{"cannot load the driver " + path + " (" + LastError() + ")"};
    }
    if (GetModuleHandleA("KASTOR.dll") != *console_log) {
        return Failure{"the driver " + path + " is bound to another KASTOR.dll: refusing to run"};
    }
    const auto entry = Export<EntryPoint>(module, "ZorMain");
    if (entry == nullptr) {
        return Failure{path + " has no ZorMain: not the driver"};
    }
    return LoadedDriver{entry, ModulePath(module), module};
}

}  // namespace zorfr::tools
