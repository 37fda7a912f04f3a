// What the process needs from its platform besides the ports. Each platform has its own file.
#pragma once

namespace zorfr::sim {

// Catches SIGINT/SIGTERM/SIGHUP (Ctrl-C on Windows) so the simulator can stop cleanly, and asks for fine
// timers.
void PrepareProcess();
bool StopRequested();
unsigned long ProcessId();

}  // namespace zorfr::sim
