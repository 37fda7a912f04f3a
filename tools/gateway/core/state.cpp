/*
 * Finds the newest good reading among a panel's gates and turns a moment into an age in whole
 * seconds that fits a register.
 */
#include "tools/gateway/core/state.h"

#include <algorithm>

namespace zorfr::gateway {

std::optional<int64_t> PanelState::LastGoodMs() const {
    std::optional<int64_t> newest;
    for (const GateState& gate : gates) {
        if (gate.good && (!newest || gate.good_ms > *newest)) {
            newest = gate.good_ms;
        }
    }
    return newest;
}

uint16_t AgeRegister(std::optional<int64_t> then_ms, int64_t now_ms) {
    constexpr int64_t MOST = 65535;
    if (!then_ms) {
        return static_cast<uint16_t>(MOST);
    }
    // 1999 ms gives 1; a moment later than now gives 0.
    return static_cast<uint16_t>(std::clamp<int64_t>((now_ms - *then_ms) / 1000, 0, MOST));
}

}  // namespace zorfr::gateway
