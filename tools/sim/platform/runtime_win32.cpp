// Ctrl-C, timers and process id on Windows.
#include <windows.h>
// Needs windows.h first.
#include <timeapi.h>

#include <atomic>

#include "tools/sim/runtime.h"

namespace zorfr::sim {
namespace {

// Set from the console's handler thread, so it has to live here.
std::atomic<bool> stop_requested{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
    stop_requested = true;
    return TRUE;
}

}  // namespace

void PrepareProcess() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // Paced replies need sleeps of about a millisecond, not the default 15.6 ms tick.
    timeBeginPeriod(1);
}

bool StopRequested() {
    return stop_requested;
}

unsigned long ProcessId() {
    return GetCurrentProcessId();
}

}  // namespace zorfr::sim
