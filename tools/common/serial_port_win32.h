// The serial port a tool opens itself, on Windows: the doctor's line, and the open that says why one fails.
#pragma once

#include "tools/common/serial_port.h"

namespace zorfr::tools {

OpenResult OpenWin32Port(const PortSettings& settings);

}  // namespace zorfr::tools
