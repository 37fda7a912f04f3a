// One panel as the line sees it: the values as set, the ones that move, and the alarm rules. What it
// reports is worked out at the moment it is asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "tools/sim/alarms.h"
#include "tools/sim/fields.h"
#include "tools/sim/motion.h"
#include "tools/sim/panel_state.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

class Plant {
  public:
    using Clock = std::chrono::steady_clock;

    // `seed` is for the walks that name none.
    Plant(int number, std::uint32_t seed);

    // A value as the field takes it, or a motion (ramp:, sine:, walk:) that starts at `now`.
    Refusal Set(std::string_view field, std::string_view value, Clock::time_point now);
    void AddAlarm(const AlarmRule& rule) { alarms_.push_back(rule); }
    // The panel's values at `now`.
    PanelState At(Clock::time_point now);
    // After a start or stop it obeyed.
    void SetCompressorState(char state) { set_.state = state; }

  private:
    Refusal SetMotion(std::string_view field, const Result<MotionForm>& form, Clock::time_point now);

    struct Moving {
        NumberField field;
        Motion motion;
    };

    PanelState set_;
    std::map<std::size_t, Moving> motions_;  // by field index
    std::vector<AlarmRule> alarms_;
    std::uint32_t seed_;
};

}  // namespace zorfr::sim
