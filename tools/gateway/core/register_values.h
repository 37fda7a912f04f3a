// The contents of a unit's tables, worked out from the cache at the moment of a request.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gateway/core/register_map.h"
#include "tools/gateway/core/state.h"

namespace zorfr::gateway {

struct TableView {
    const PanelState* panel = nullptr;         // Unit::PANEL
    const GatewayCounters* gateway = nullptr;  // Unit::GATEWAY
    int64_t now_ms = 0;
    WordOrder order = WordOrder::HIGH_FIRST;
};

// The whole of a register table (TableLength entries).
std::vector<uint16_t> Registers(Unit unit, Table table, const TableView& view);
// The whole of a bit table, one byte (0 or 1) per address.
std::vector<uint8_t> Bits(Unit unit, Table table, const TableView& view);

}  // namespace zorfr::gateway
