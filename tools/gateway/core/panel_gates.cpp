#include "tools/gateway/core/panel_gates.h"

#include <algorithm>

#include "panel/commands.h"
#include "tools/common/gate_catalogue.h"

namespace zorfr::gateway {

namespace {

// The register map's column of what a value means: its unit, or what each value or bit stands for.
std::string UnitText(const tools::GateKind& kind) {
    switch (kind.kind) {
        case tools::ValueKind::NUMBER:
            return std::string(kind.unit) + (kind.negative ? ", signed" : "");
        case tools::ValueKind::WORDS: {
            std::string text;
            for (std::size_t k = 0; k < kind.words.size(); ++k) {
                text += (k == 0 ? "" : ", ") + std::to_string(k) + " " + std::string(kind.words[k]);
            }
            return text;
        }
        case tools::ValueKind::MASK:
            return "bit k set: position k+1 not active";
        case tools::ValueKind::NONE:
            break;
    }
    return "";
}

// What a reading of the gate puts on the line ("#05PS" and the like) and what the panel sends back: the
// status gates share the status reply, the annunciator pages come on a screen.
std::pair<uint32_t, uint32_t> WireBytes(const tools::GateKind& kind) {
    switch (kind.type) {
        case 'I':
            return {4, kind.index == 6 ? SHORT_REPLY : STATUS_REPLY};
        case 'A':
            return {6, SCREEN_REPLY};
        default:
            return {5, SHORT_REPLY};
    }
}

// Built where it stays: the views of its gates point into its strings.
struct Catalogue {
    std::vector<std::string> names;  // "I1"
    std::vector<std::string> units;
    std::string setpoints = "set points 1-" + std::to_string(SETPOINT_COUNT);
    std::vector<PanelGate> gates;

    Catalogue() {
        const std::vector<tools::GateKind>& kinds = tools::GateKinds();
        names.reserve(kinds.size());
        units.reserve(kinds.size());
        for (const tools::GateKind& kind : kinds) {
            names.push_back(kind.type + std::to_string(kind.index));
            units.push_back(UnitText(kind));
            const auto [command, reply] = WireBytes(kind);
            gates.push_back({names.back(), kind.name, units.back(), 1,
                             kind.kind == tools::ValueKind::MASK ? kind.positions : 0, command, reply});
        }
        gates.push_back({"S1", setpoints, "as the panel shows them", SETPOINT_COUNT, 0, 5, SCREEN_REPLY});
    }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
};

}  // namespace

// Every gate of the catalogue that has a value, then the set-point block.
const std::vector<PanelGate>& PanelGates() {
    static const Catalogue catalogue;
    return catalogue.gates;
}

// Only the first letter may be in either case: "i3" and "I3" both give index 2. Comparing the
// sizes first keeps name[0] from being read on an empty name.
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

// Panel 5 with gate index 2 gives "05I3". The index is not checked, so it must come from the
// table.
std::string GateAddress(int panel, std::size_t gate) {
    return PanelDigits(panel) + std::string(PanelGates()[gate].name);
}

// Dereferenced without a check, so the I3 row must stay in the table.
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
