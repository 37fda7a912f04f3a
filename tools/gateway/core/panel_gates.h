// The gates the gateway polls on every panel, in the order of the register map: each with what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "tools/common/values.h"

namespace zorfr::gateway {

// "05": a panel number as gate addresses write it.
using tools::PanelDigits;

struct PanelGate {
    std::string_view name;  // the gate's address without the panel: "I1", "S1"
    std::string_view what;
    std::string_view unit;      // or the meanings of its values
    std::size_t values;         // 1, or SETPOINT_COUNT for the set-point block
    int annunciator_positions;  // an annunciator page: how many positions it reports; 0 otherwise
    uint32_t command_bytes;     // what its reading puts on the line, and what the panel sends back
    uint32_t reply_bytes;
};

const std::vector<PanelGate>& PanelGates();
std::optional<std::size_t> FindGate(std::string_view name);  // either case
// "05I1": the address the driver takes.
std::string GateAddress(int panel, std::size_t gate);
// The gate of the compressor state, which the start/stop coil reads back.
std::size_t StateGate();

// A scan class: these gates of these panels are read every `every` rounds (as a SCADA's scan classes
// poll alarms and set points less often than values). A later class overrides an earlier one.
struct ScanClass {
    std::vector<int> panels;  // empty: every panel
    std::vector<std::size_t> gates;
    int every = 1;
    bool operator==(const ScanClass&) const = default;
};
// How often a gate of a panel is read: every 1 round unless a class says otherwise.
int RoundsBetween(const std::vector<ScanClass>& classes, int panel, std::size_t gate);

}  // namespace zorfr::gateway
