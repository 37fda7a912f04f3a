// What the driver must make of a request, given what the line does to each attempt and what the panel
// shows: the result, what the simulator sees, and what is left on the line.
#pragma once

#include <cstdint>

#include "tests/soak/connection.h"
#include "tests/soak/panel_model.h"
#include "tests/soak/soak_request.h"
#include "tests/support/host_codes.h"

namespace zorfr::soak {

struct Outcome {
    int32_t result = test::OK;
    SimStats seen;        // the simulator's counters for this request alone
    bool fresh = false;   // the value buffer takes the panel's values
    bool junk = false;    // the driver reads only junk
    bool obeyed = false;  // a start/stop changed the panel's state
    bool refused_by_mode = false;
    int waiting_after = 0;  // reply bytes left on the line when the request returns
    int late_bytes = 0;     // reply bytes that come after it
};

Outcome Predict(const SoakRequest& request, const PanelModel& model);

}  // namespace zorfr::soak
