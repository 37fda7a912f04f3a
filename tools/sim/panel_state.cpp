/*
 * Builds a panel's starting readings from fixed bases plus its number, so panel 5 starts with
 * p_suction 35 and t_suction -15.
 */
#include "tools/sim/panel_state.h"

namespace zorfr::sim {

PanelState DefaultPanel(int number) {
    PanelState panel;
    panel.number = number;
    panel.slide = 90;
    panel.p_suction = 30 + number;
    panel.p_discharge = 150 + number;
    panel.p_oil = 170 + number;
    // Only the last digit counts here, so panels 5 and 15 both get 10.
    panel.p_filter = 5 + number % 10;
    panel.t_suction = -(10 + number);
    panel.t_discharge = 170 + number;
    panel.t_oil = 120 + number;
    panel.t_separator = 160 + number;
    panel.amps = 80 + number;
    panel.setpoints = {20 + number,  40 + number,  60 + number,  200 + number, -(20 + number),
                       100 + number, 120 + number, 140 + number, number};
    return panel;
}

}  // namespace zorfr::sim
