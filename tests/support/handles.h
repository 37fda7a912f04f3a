// What the system says about a handle of this process: whether it is open, how many are, and the state of a
// serial port the driver opened.
#pragma once

#include <windows.h>

namespace zorfr::test {

bool IsOpenHandle(HANDLE handle);
// Wine's GetProcessHandleCount gives 0 and Wine reuses a closed value at once, so the handle values that are
// still valid are counted instead.
int OpenHandleCount();
// The port's reply timeout in ms; 0 if the port has none to give.
DWORD ReplyTimeoutOf(HANDLE handle);
// Bytes waiting in the port's input; 0 if it cannot tell.
DWORD BytesWaiting(HANDLE handle);

}  // namespace zorfr::test
