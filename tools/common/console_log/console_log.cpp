// The console log: the driver's messages on standard error as "driver: DIVAV: ...". It refuses to load into
// any program but zorfr-cli.exe and zorfr-gateway.exe, so a copy of it over the host's KASTOR.dll fails at
// once instead of swallowing the host's log.
#include "tools/common/console_log/console_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int TEXT_SIZE = 1024;
constexpr char PREFIX[] = "driver: ";

zorfr::tools::LogSink sink = nullptr;
void* sink_context = nullptr;

void WriteError(const char* text, DWORD length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, length, &written, nullptr);
}

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    const char* forward = std::strrchr(path, '/');
    const char* last = slash > forward ? slash : forward;
    return last != nullptr ? last + 1 : path;
}

// Said where a person can see it: standard error of a console program, the debugger of any other.
void Refuse(const char* program) {
    char text[TEXT_SIZE];
    const int length =
        std::snprintf(text, sizeof text,
                      "KASTOR.dll: this is zorfr-cli's console log, not the host's KASTOR library; "
                      "it loads only into %s or %s, not into %s. Put the host's own KASTOR.dll back.\n",
                      zorfr::tools::CONSOLE_LOG_OWNERS[0], zorfr::tools::CONSOLE_LOG_OWNERS[1], program);
    OutputDebugStringA(text);
    WriteError(text, static_cast<DWORD>(length > 0 && length < TEXT_SIZE ? length : TEXT_SIZE - 1));
}

bool LoadedByOwner() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    for (const char* owner : zorfr::tools::CONSOLE_LOG_OWNERS) {
        if (lstrcmpiA(BaseName(path), owner) == 0) {
            return true;
        }
    }
    Refuse(BaseName(path));
    return false;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    return reason != DLL_PROCESS_ATTACH || LoadedByOwner();
}

// The host's signature: C calling convention, level and a printf format.
extern "C" int err(int32_t level, const char* format, ...) {
    char text[TEXT_SIZE];
    std::memcpy(text, PREFIX, sizeof PREFIX - 1);
    char* message = text + sizeof PREFIX - 1;
    const int room = TEXT_SIZE - static_cast<int>(sizeof PREFIX) - 1;
    va_list args;
    va_start(args, format);
    const int length =
        std::vsnprintf(message, static_cast<size_t>(room), format != nullptr ? format : "", args);
    va_end(args);
    const int shown = length < 0 ? 0 : (length < room ? length : room - 1);
    message[shown] = '\0';
    if (sink != nullptr && sink(level, message, sink_context) == 0) {
        return 0;
    }
    message[shown] = '\n';
    WriteError(text, static_cast<DWORD>(sizeof PREFIX - 1 + static_cast<size_t>(shown) + 1));
    return 0;
}

extern "C" const char* ZorfrCliConsoleLog() {
    return zorfr::tools::CONSOLE_LOG_MARKER;
}

extern "C" void ZorfrCliSetLogSink(zorfr::tools::LogSink new_sink, void* context) {
    sink = new_sink;
    sink_context = context;
}
