// Alarms that trip: while a value is beyond its limit, an annunciator position shows active and the panel's
// alarm state is alarm. The rules are applied to the panel whenever it is asked for its values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/fields.h"
#include "tools/sim/panel_state.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

struct AlarmRule {
    int panel;
    NumberField field;
    char comparison;  // '>' or '<'
    int limit;
    int page;      // from 0
    int position;  // from 0
};

// "5:T2>170:ann1.3": on panel 5, while T2 (t_discharge) is above 170, page 1 position 3 is active.
Result<AlarmRule> ParseAlarmRule(std::string_view text);

bool Tripped(const AlarmRule& rule, PanelState& panel);

// A tripped rule makes its position active and the alarm state A (a cutout stays a cutout); a rule that
// has not tripped leaves both as they were set.
void ApplyAlarms(const std::vector<AlarmRule>& rules, PanelState& panel);

}  // namespace zorfr::sim
