/*
 * Reads the log back through four functions of KASTOR.dll, looked up by name on first use and kept
 * for the rest of the run. Entries are copied out by index, from 0 up to the recorder's count, so
 * the order of logging is kept.
 */
#include "tests/support/log_recorder.h"

#include <windows.h>

#include <cstdint>

namespace zorfr::test {
namespace {

struct Recorder {
    int (*count)();
    int32_t (*level)(int);
    const char* (*text)(int);
    void (*clear)();
};

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    // Going through void* avoids the compiler's warning about a cast between unrelated function
    // pointer types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The recorder is loaded by whichever module imports err; loading it here too finds the same instance.
const Recorder& TheRecorder() {
    static const Recorder recorder = [] {
        HMODULE module = LoadLibraryA("KASTOR.dll");
        return Recorder{
            Entry<int (*)()>(module, "KastorCount"), Entry<int32_t (*)(int)>(module, "KastorLevel"),
            Entry<const char* (*)(int)>(module, "KastorText"), Entry<void (*)()>(module, "KastorClear")};
    }();
    return recorder;
}

}  // namespace

std::vector<LogEntry> LoggedEntries() {
    const Recorder& r = TheRecorder();
    std::vector<LogEntry> entries;
    for (int i = 0; i < r.count(); ++i) {
        // The text becomes a std::string here, because the recorder reuses its buffers after a
        // clear.
        entries.push_back({r.level(i), r.text(i)});
    }
    return entries;
}

std::vector<std::string> Logged() {
    std::vector<std::string> texts;
    for (const LogEntry& e : LoggedEntries()) {
        texts.push_back(e.text);
    }
    return texts;
}

void ClearLog() {
    TheRecorder().clear();
}

}  // namespace zorfr::test
