// Runs one request through the driver on its connection and checks everything that came of it.
#pragma once

#include "tests/soak/connection.h"
#include "tests/soak/figures.h"
#include "tests/soak/soak_request.h"

namespace zorfr::soak {

void RunRequest(Connection& connection, const SoakRequest& request, const Timing& timing, Figures& figures);

}  // namespace zorfr::soak
