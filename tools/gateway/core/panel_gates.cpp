#include "tools/gateway/core/panel_gates.h"

#include <algorithm>

#include "panel/commands.h"

namespace zorfr::gateway {

const std::vector<PanelGate>& PanelGates() {
    static const std::vector<PanelGate> gates = {
        {"I1", "slide valve position", "%", 1, 0, 4, STATUS_REPLY},
        {"I2", "slide valve mode", "0 manual, 1 auto, 2 remote", 1, 0, 4, STATUS_REPLY},
        {"I3", "compressor state", "0 off, 1 running, 2 delay-recycle", 1, 0, 4, STATUS_REPLY},
        {"I4", "compressor mode", "0 off, 1 manual, 2 auto, 3 remote", 1, 0, 4, STATUS_REPLY},
        {"I5", "alarm state", "0 normal, 1 alarm, 2 cutout", 1, 0, 4, STATUS_REPLY},
        {"I6", "full-load amps", "A", 1, 0, 4, SHORT_REPLY},
        {"P1", "suction pressure", "PSIA", 1, 0, 5, SHORT_REPLY},
        {"P2", "discharge pressure", "PSI", 1, 0, 5, SHORT_REPLY},
        {"P3", "oil pressure", "PSI", 1, 0, 5, SHORT_REPLY},
        {"P4", "filter differential pressure", "PSI", 1, 0, 5, SHORT_REPLY},
        {"T1", "suction temperature", "deg, signed", 1, 0, 5, SHORT_REPLY},
        {"T2", "discharge temperature", "deg, signed", 1, 0, 5, SHORT_REPLY},
        {"T3", "oil temperature", "deg, signed", 1, 0, 5, SHORT_REPLY},
        {"T4", "separator temperature", "deg, signed", 1, 0, 5, SHORT_REPLY},
        {"A1", "annunciator page 1", "bit k set: position k+1 not active", 1, 6, 6, SCREEN_REPLY},
        {"A2", "annunciator page 2", "bit k set: position k+1 not active", 1, 6, 6, SCREEN_REPLY},
        {"A3", "annunciator page 3", "bit k set: position k+1 not active", 1, 6, 6, SCREEN_REPLY},
        // The driver keeps only the first two positions of page 4.
        {"A4", "annunciator page 4", "bit k set: position k+1 not active", 1, 2, 6, SCREEN_REPLY},
        {"S1", "set points 1-9", "as the panel shows them", SETPOINT_COUNT, 0, 5, SCREEN_REPLY},
    };
    return gates;
}

std::optional<std::size_t> FindGate(std::string_view name) {
    const std::vector<PanelGate>& gates = PanelGates();
    for (std::size_t k = 0; k < gates.size(); ++k) {
        const std::string_view known = gates[k].name;
        if (name.size() == known.size() && (name[0] == known[0] || name[0] == known[0] - 'A' + 'a') &&
            name.substr(1) == known.substr(1)) {
            return k;
        }
    }
    return std::nullopt;
}

std::string PanelDigits(int panel) {
    return (panel >= 0 && panel < 10 ? "0" : "") + std::to_string(panel);
}

std::string GateAddress(int panel, std::size_t gate) {
    return PanelDigits(panel) + std::string(PanelGates()[gate].name);
}

std::size_t StateGate() {
    return *FindGate("I3");
}

int RoundsBetween(const std::vector<ScanClass>& classes, int panel, std::size_t gate) {
    int every = 1;
    for (const ScanClass& c : classes) {
        const bool panel_in =
            c.panels.empty() || std::find(c.panels.begin(), c.panels.end(), panel) != c.panels.end();
        if (panel_in && std::find(c.gates.begin(), c.gates.end(), gate) != c.gates.end()) {
            every = c.every;
        }
    }
    return every;
}

}  // namespace zorfr::gateway
