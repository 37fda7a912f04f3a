// Everything one simulated panel reports.
#pragma once

#include <array>
#include <string_view>

#include "tools/common/values.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

// Panel numbers as every tool reads them: "5" or "05", FIRST_PANEL-LAST_PANEL.
using tools::ParsePanel;

constexpr int ANNUNCIATOR_PAGES = 4;
constexpr int ANNUNCIATOR_POSITIONS = 6;

using AnnunciatorPage = std::array<bool, ANNUNCIATOR_POSITIONS>;  // true: active

struct PanelState {
    int number = FIRST_PANEL;
    int slide = 0;          // slide valve position, %
    char slide_mode = 'R';  // R remote, A auto, M manual
    char state = 'R';       // compressor: D delay-recycle, R running, O off
    char mode = 'R';        // compressor: R remote, M manual, O off, A auto
    char alarm = 'N';       // C cutout, A alarm, N normal
    int p_suction = 0;
    int p_discharge = 0;
    int p_oil = 0;
    int p_filter = 0;
    int t_suction = 0;
    int t_discharge = 0;
    int t_oil = 0;
    int t_separator = 0;
    int amps = 0;
    std::array<AnnunciatorPage, ANNUNCIATOR_PAGES> annunciators{};
    std::array<int, SETPOINT_COUNT> setpoints{};
};

// A running panel in remote mode with no alarm; values move with the panel number so that replies from
// different panels can be told apart.
PanelState DefaultPanel(int number);

}  // namespace zorfr::sim
