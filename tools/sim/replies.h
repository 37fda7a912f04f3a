// What a panel answers to a command addressed to it.
#pragma once

#include <string>

#include "tools/sim/command_framer.h"
#include "tools/sim/panel_state.h"

namespace zorfr::sim {

enum class Effect { NONE, STARTED, STOPPED };

struct Answer {
    std::string reply;
    Effect effect = Effect::NONE;
};

// Builds the reply; a start or stop that the panel obeys also changes its compressor state. `refuse` makes
// a start or stop go unacknowledged (the refuse fault); other commands ignore it.
Answer Respond(PanelState& panel, const Frame& frame, bool refuse);

}  // namespace zorfr::sim
