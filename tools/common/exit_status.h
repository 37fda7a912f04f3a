// How a tool ends, as a shell reads its exit status: the statuses every tool gives alike.
#pragma once

namespace zorfr::tools {

// The work done; the work not done (the line, the driver or the panels failed it).
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 2;
// A command line refused (EX_USAGE).
constexpr int EXIT_USAGE = 64;
// Ended by the console: Ctrl-C, and the reader of the output gone.
constexpr int EXIT_INTERRUPTED = 130;
constexpr int EXIT_OUTPUT_CLOSED = 141;

}  // namespace zorfr::tools
