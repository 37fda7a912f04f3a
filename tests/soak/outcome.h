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
    int32_t or_result = -1;  // another result the line's chance allows (noise before an acknowledgement)
    SimStats seen;           // the simulator's counters for this request alone
    bool fresh = false;      // the value buffer takes the panel's values
    bool junk = false;       // the driver reads only junk
    bool any_value = false;  // the value slots may take whatever the bytes were
    bool obeyed = false;     // a start/stop changed the panel's state
    bool refused_by_mode = false;
    bool stale = false;       // an attempt's reply is taken by the attempt after it
    int waiting_after = 0;    // reply bytes left on the line when the request returns
    bool unforeseen = false;  // and more of a count nobody can foretell
    bool noise = false;       // noise that goes on until the panel's faults are cleared
    int late_bytes = 0;       // reply bytes that come after it

    bool Allows(int32_t got) const { return got == result || got == or_result; }
};

// The simulator's counters had a stale reply come within its own attempt's window after all.
SimStats Missed(const SimStats& seen);

Outcome Predict(const SoakRequest& request, const PanelModel& model);

}  // namespace zorfr::soak
