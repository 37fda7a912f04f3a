// One request of the soak, drawn before it runs: the gate, what the line does to each attempt, and the
// panel values changed just before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/soak/fault_plan.h"
#include "tests/soak/gate_kinds.h"
#include "tests/soak/panel_model.h"
#include "tests/soak/rng.h"

namespace zorfr::soak {

struct Change {
    int panel;
    std::string field;
    std::string value;
};

struct SoakRequest {
    int panel = 0;
    bool played = true;  // false: no panel answers, so no fault is queued
    const GateKind* kind = nullptr;
    uint16_t value = 0;  // a write's value: 1 start, 0 stop
    Plan plan;
    std::vector<Change> changes;  // already recorded in the model; still to be sent to the simulator
};

// Draws the request and records its value changes in the model.
SoakRequest DrawRequest(Rng& rng, PanelModel& model, int unplayed, const Timing& timing);

}  // namespace zorfr::soak
