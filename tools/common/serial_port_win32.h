// The doctor's port on Windows.
#pragma once

#include "tools/common/serial_port.h"

namespace zorfr::tools {

OpenResult OpenWin32Port(const PortSettings& settings);

}  // namespace zorfr::tools

// zorfr-cli's doctor names it as its own.
namespace zorfr::cli::doctor {
using tools::OpenWin32Port;
}  // namespace zorfr::cli::doctor
