// How a tool ends, as a shell reads its exit status: the statuses every tool gives alike.
#pragma once

namespace zorfr::tools {

// A command line refused (EX_USAGE).
constexpr int EXIT_USAGE = 64;
// Ended by the console: Ctrl-C, and the reader of the output gone.
constexpr int EXIT_INTERRUPTED = 130;
constexpr int EXIT_OUTPUT_CLOSED = 141;

}  // namespace zorfr::tools
