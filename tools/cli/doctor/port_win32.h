// The doctor's port on Windows.
#pragma once

#include "tools/cli/doctor/port.h"

namespace zorfr::cli::doctor {

OpenResult OpenWin32Port(const PortSettings& settings);

}  // namespace zorfr::cli::doctor
