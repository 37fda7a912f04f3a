// The serial port a tool opens itself, on Windows: the doctor's line, and the open that says why one fails.
#pragma once

#include <string>
#include <vector>

#include "tools/common/direct_port.h"

namespace zorfr::tools {

OpenResult OpenWin32Port(const PortSettings& settings);
// Opened for reading only, its DTR and RTS as they were, and its Write refuses without touching the port:
// a tap's port, which must never send.
OpenResult OpenWin32Tap(const PortSettings& settings);

// The serial ports this PC has, by their names ("COM1", "COM12"), in number order.
std::vector<std::string> SerialPortNames();

}  // namespace zorfr::tools
