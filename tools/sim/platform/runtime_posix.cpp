// Signals and process id on Linux.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "tools/sim/runtime.h"

namespace zorfr::sim {
namespace {

// Set from a signal handler, so it has to live here.
std::atomic<bool> stop_requested{false};

void OnStopSignal(int) {
    stop_requested = true;
}

}  // namespace

void PrepareProcess() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal too: the simulator's COM link and pid file are removed on the way out.
    sigaction(SIGHUP, &action, nullptr);
    // A reader of the trace that goes away must not kill the simulator.
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
    return stop_requested;
}

unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

}  // namespace zorfr::sim
