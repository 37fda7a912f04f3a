/*
 * Works out one unit's whole table from a TableView at the moment of the call and keeps nothing
 * between calls. Registers and Bits walk the map, keep the points of the unit and table asked for,
 * and write each at its own address in a vector sized by TableLength and filled with 0. The caller
 * must set the view's pointer that goes with the unit, since it is followed without a check.
 */
#include "tools/gateway/core/register_values.h"

namespace zorfr::gateway {
namespace {

// Clamps instead of wrapping: -5 gives 0, and 4294967296 gives 4294967295.
uint32_t Saturated(int64_t value) {
    return value < 0 ? 0u : value > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(value);
}

uint32_t GatewayValue(const Point& p, const TableView& view) {
    const GatewayCounters& c = *view.gateway;
    switch (p.source) {
        case Source::ROUNDS:
            return c.rounds;
        case Source::ROUND_MS:
            return c.round_ms;
        case Source::UPTIME:
            return Saturated((view.now_ms - c.started_ms) / 1000);
        case Source::REQUESTS:
            return c.requests;
        case Source::CLIENTS:
            return c.clients;
        case Source::PANELS:
            return c.panels;
        case Source::LINE_OPEN:
            return c.line_open ? 1 : 0;
        case Source::PANEL_AGE:
            return AgeRegister(c.last_good_ms[static_cast<std::size_t>(p.index)], view.now_ms);
        default:
            return 0;
    }
}

// A value without a good reading young enough is never served (modbus_request.cpp); 0 stands in for it here.
uint16_t PanelValue(const Point& p, const TableView& view) {
    const GateState& gate = view.panel->gates[static_cast<std::size_t>(p.index)];
    switch (p.source) {
        case Source::VALUE:
            // The cast keeps the bit pattern, so -5 goes out as 65531 (0xFFFB).
            return gate.good ? static_cast<uint16_t>((*gate.good)[0]) : 0;
        case Source::SETPOINT:
            // Here `index` picks the gate and `position` the set point within its block.
            return gate.good ? static_cast<uint16_t>((*gate.good)[static_cast<std::size_t>(p.position)]) : 0;
        case Source::STATUS:
            return static_cast<uint16_t>(gate.status);
        case Source::AGE:
            // good_ms is 0 before the first good reading, so it counts only when good is set;
            // otherwise the register reads 65535.
            return AgeRegister(gate.good ? std::optional<int64_t>(gate.good_ms) : std::nullopt, view.now_ms);
        default:
            return 0;
    }
}

// The driver sets a page's bit for each position that is not active.
uint8_t PanelBit(const Point& p, const TableView& view) {
    const GateState& gate = view.panel->gates[static_cast<std::size_t>(p.index)];
    if (!gate.good) {
        return 0;
    }
    const int16_t value = (*gate.good)[0];
    if (p.source == Source::ANNUNCIATOR) {
        // With value 5 (binary 101), position 1 is clear and reads 1, while positions 0 and 2 read
        // 0.
        return ((value >> p.position) & 1) == 0 ? 1 : 0;
    }
    return value == 1 ? 1 : 0;  // START_STOP: the compressor state reads running
}

}  // namespace

std::vector<uint16_t> Registers(Unit unit, Table table, const TableView& view) {
    std::vector<uint16_t> words(TableLength(unit, table), 0);
    for (const Point& p : MapPoints()) {
        if (p.unit != unit || p.table != table) {
            continue;
        }
        if (unit == Unit::PANEL) {
            words[p.address] = PanelValue(p, view);
            continue;
        }
        const uint32_t value = GatewayValue(p, view);
        // 70000 becomes 65535 here, where a plain cast would give 4464.
        if (p.words == 1) {
            words[p.address] = static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value);
            continue;
        }
        // 70000 splits into 1 and 4464: the registers hold 1, 4464 high word first, or 4464, 1 low
        // word first.
        const auto high = static_cast<uint16_t>(value >> 16);
        const auto low = static_cast<uint16_t>(value & 0xFFFF);
        const bool high_first = view.order == WordOrder::HIGH_FIRST;
        words[p.address] = high_first ? high : low;
        words[p.address + 1] = high_first ? low : high;
    }
    return words;
}

std::vector<uint8_t> Bits(Unit unit, Table table, const TableView& view) {
    std::vector<uint8_t> bits(TableLength(unit, table), 0);
    for (const Point& p : MapPoints()) {
        if (p.unit == unit && p.table == table && unit == Unit::PANEL) {
            bits[p.address] = PanelBit(p, view);
        }
    }
    return bits;
}

}  // namespace zorfr::gateway
