// The serial port interface of tools/common, as the doctor names it.
#pragma once

#include "tools/common/direct_port.h"

namespace zorfr::cli::doctor {
using tools::OpenFailure;
using tools::OpenProblem;
using tools::OpenResult;
using tools::OpenWhy;
using tools::Port;
using tools::PortOpener;
using tools::PortSettings;
using tools::ProblemOfOpenError;
using tools::WhyNotOpened;
}  // namespace zorfr::cli::doctor
