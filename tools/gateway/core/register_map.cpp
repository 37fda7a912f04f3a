/*
 * Lays out the Modbus points of the panel and gateway units and prints them as a table, CSV or
 * JSON. Addresses are not written down anywhere: each follows from the order in which the Add
 * functions put points into the Builder, which counts per unit and table. The finished map is
 * built once and shared by the lookups and the printers. The printers all take their rows from
 * Rows, which applies the options, so the three formats list the same points in the same order.
 */
#include "tools/gateway/core/register_map.h"

#include <nlohmann/json.hpp>

#include "tools/gateway/core/panel_gates.h"

namespace zorfr::gateway {
namespace {

// A value register keeps the last good reading while later ones fail: its status is what tells.
constexpr std::string_view STATUS_VALUES =
    "0 not read yet, 1 good, 2 suspect, 3 failed (the value stays the last good one, served until it is "
    "stale), 4 not polled (the value reads 0)";
// Printed under the table and in the JSON notes; the CSV has rows only.
constexpr std::string_view GATEWAY_NOTE =
    "unit 0 and 255 have input registers only: a read of coils, discrete inputs or holding registers, or a "
    "coil write, answers 0x01";
constexpr std::string_view AGE_VALUES = "s since the last good reading; 65535: none, or 65535 s or more";

// Hands out addresses. Each counter in next is the first free address of its table while building,
// and the table's length afterwards.
struct Builder {
    std::vector<Point> points;
    uint16_t next[2][4] = {};  // by unit, table

    // Calls must stay in order, since moving or inserting one shifts the addresses of the points
    // after it in the same unit and table.
    void Add(Unit unit, Table table, uint16_t words, Source source, int index, int position, std::string name,
             std::string what, std::string format, std::string values) {
        uint16_t& at = next[static_cast<int>(unit)][static_cast<int>(table)];
        points.push_back({unit, table, at, words, source, index, position, std::move(name), std::move(what),
                          std::move(format), std::move(values)});
        // Moves on by registers, not points: a uint32 at address 0 puts the next point at 2. The
        // point above took its address before this step.
        at = static_cast<uint16_t>(at + words);
    }
};

// The input registers come in four blocks: single values, set points, statuses, ages. A gate added
// to the catalogue therefore moves the blocks behind it too.
void AddPanelRegisters(Builder& b) {
    const std::vector<PanelGate>& gates = PanelGates();
    const Table in = Table::INPUT_REGISTERS;
    for (std::size_t k = 0; k < gates.size(); ++k) {
        // The set-point block holds many values and gets its registers below.
        if (gates[k].values == 1) {
            b.Add(Unit::PANEL, in, 1, Source::VALUE, static_cast<int>(k), 0, std::string(gates[k].name),
                  std::string(gates[k].what), "int16", std::string(gates[k].unit));
        }
    }
    // PanelGates puts S1 into its list itself, so the lookup finds it.
    const int block = static_cast<int>(*FindGate("S1"));
    // Both tables point at the same set points, but each has its own counter: they follow the
    // values among the input registers and start at 0 among the holding registers.
    for (const Table table : {in, Table::HOLDING_REGISTERS}) {
        for (std::size_t n = 0; n < SETPOINT_COUNT; ++n) {
            b.Add(Unit::PANEL, table, 1, Source::SETPOINT, block, static_cast<int>(n),
                  "S1." + std::to_string(n + 1), "set point " + std::to_string(n + 1), "int16",
                  "as the panel shows it");
        }
    }
    // One status a gate, the set-point block included, so its registers share a single status and
    // a single age.
    for (std::size_t k = 0; k < gates.size(); ++k) {
        b.Add(Unit::PANEL, in, 1, Source::STATUS, static_cast<int>(k), 0,
              std::string(gates[k].name) + " status", std::string(gates[k].what) + ": status", "uint16",
              std::string(STATUS_VALUES));
    }
    for (std::size_t k = 0; k < gates.size(); ++k) {
        b.Add(Unit::PANEL, in, 1, Source::AGE, static_cast<int>(k), 0, std::string(gates[k].name) + " age",
              std::string(gates[k].what) + ": age", "uint16", std::string(AGE_VALUES));
    }
}

void AddPanelBits(Builder& b) {
    const std::vector<PanelGate>& gates = PanelGates();
    for (std::size_t k = 0; k < gates.size(); ++k) {
        // Gates that are no annunciator page have 0 positions and add nothing. The pages follow
        // each other without a gap: after a first page of 16 positions, the next would start at
        // address 16.
        for (int p = 0; p < gates[k].annunciator_positions; ++p) {
            b.Add(Unit::PANEL, Table::DISCRETE_INPUTS, 1, Source::ANNUNCIATOR, static_cast<int>(k), p,
                  std::string(gates[k].name) + "." + std::to_string(p + 1),
                  std::string(gates[k].what) + ", position " + std::to_string(p + 1), "bit", "1 active");
        }
    }
    // The index is the compressor state's gate, because reading the coil reports that state and
    // not the last order written.
    b.Add(Unit::PANEL, Table::COILS, 1, Source::START_STOP, static_cast<int>(StateGate()), 0, "R",
          "start/stop", "bit", "write 1 start, 0 stop (with --allow-writes); reads 1 while running");
}

// The four uint32 values take addresses 0 to 7, the three single registers 8 to 10, and the panel
// ages start at 11.
void AddGatewayRegisters(Builder& b) {
    const Table in = Table::INPUT_REGISTERS;
    b.Add(Unit::GATEWAY, in, 2, Source::ROUNDS, 0, 0, "rounds", "polling rounds done", "uint32", "");
    b.Add(Unit::GATEWAY, in, 2, Source::ROUND_MS, 0, 0, "round time", "the last round's time", "uint32",
          "ms");
    b.Add(Unit::GATEWAY, in, 2, Source::UPTIME, 0, 0, "uptime", "time since the gateway started", "uint32",
          "s");
    b.Add(Unit::GATEWAY, in, 2, Source::REQUESTS, 0, 0, "requests", "requests answered", "uint32", "");
    b.Add(Unit::GATEWAY, in, 1, Source::CLIENTS, 0, 0, "clients", "clients connected", "uint16", "");
    b.Add(Unit::GATEWAY, in, 1, Source::PANELS, 0, 0, "panels", "panels configured", "uint16", "");
    b.Add(Unit::GATEWAY, in, 1, Source::LINE_OPEN, 0, 0, "line", "the serial line is open", "uint16",
          "1 open");
    for (int p = FIRST_PANEL; p <= LAST_PANEL; ++p) {
        const std::string digits = PanelDigits(p);
        // Here the index is the panel's number, not a gate's place in the list as in the panel
        // points.
        b.Add(Unit::GATEWAY, in, 1, Source::PANEL_AGE, p, 0, "age " + digits,
              "panel " + digits + ": age of its newest good reading", "uint16",
              "s; 65535: none, not configured, or 65535 s or more");
    }
}

Builder Build() {
    Builder b;
    AddPanelRegisters(b);
    AddPanelBits(b);
    AddGatewayRegisters(b);
    return b;
}

// Built at the first call and constant from then on, so the pointers that Rows keeps into its
// points stay valid.
const Builder& TheMap() {
    static const Builder map = Build();
    return map;
}

std::string UnitName(Unit unit) {
    return unit == Unit::PANEL ? "panel" : "gateway";
}

std::string Padded(std::string text, std::size_t width) {
    // Text longer than the column is kept whole and pushes the rest of its line to the right.
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// A field with a comma or a quote is put in quotes and its own quotes are doubled: a"b becomes
// "a""b".
std::string Csv(const std::string& field) {
    if (field.find_first_of(",\"") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The word order matters only to values of two registers. Uptime reads "s; high word first", while
// rounds, which has no values text, gets the order alone.
std::string OrderNote(const Point& p, WordOrder order) {
    if (p.words < 2) {
        return p.values;
    }
    const std::string note = order == WordOrder::HIGH_FIRST ? "high word first" : "low word first";
    return p.values.empty() ? note : p.values + "; " + note;
}

// The table is kept beside the point because an input register's point may also be listed as a
// holding register.
struct Row {
    std::string unit;
    const Point* point;
    Table table;
};

std::string UnitText(const Point& p) {
    return p.unit == Unit::PANEL ? "1-99" : "0, 255";
}

// The rows printed: a point each, or a point each for every unit asked; the holding registers as the
// input registers when they repeat them.
std::vector<Row> Rows(const MapOptions& options) {
    std::vector<Row> points;
    for (const Point& p : MapPoints()) {
        const bool holding = p.unit == Unit::PANEL && p.table == Table::HOLDING_REGISTERS;
        // The set points' own holding rows give way here to the copies added below.
        if (!(holding && options.holding_as_input)) {
            points.push_back({UnitName(p.unit), &p, p.table});
        }
    }
    if (options.holding_as_input) {
        for (const Point& p : MapPoints()) {
            if (p.unit == Unit::PANEL && p.table == Table::INPUT_REGISTERS) {
                // The address stays that of the input register; only the table, and with it the
                // printed number, differs.
                points.push_back({UnitName(p.unit), &p, Table::HOLDING_REGISTERS});
            }
        }
    }
    if (options.units.empty()) {
        return points;
    }
    std::vector<Row> rows;
    for (const int unit : options.units) {
        // Expects units of 0 to 255, as the cast keeps the low eight bits. A unit that is not the
        // gateway's gets the panel points.
        const Unit kind = IsGatewayUnit(static_cast<uint8_t>(unit)) ? Unit::GATEWAY : Unit::PANEL;
        for (const Row& r : points) {
            if (r.point->unit == kind) {
                // Rows come in the order the units were asked, and a unit named twice is listed
                // twice.
                rows.push_back({std::to_string(unit), r.point, r.table});
            }
        }
    }
    return rows;
}

std::string PrintTable(const MapOptions& options) {
    std::string out = "unit     table             address  number  name          format  what\n";
    for (const Row& r : Rows(options)) {
        const Point& p = *r.point;
        // With no units asked the table shows the unit ranges, where CSV and JSON say "panel" or
        // "gateway".
        const std::string unit = options.units.empty() ? UnitText(p) : r.unit;
        const std::string values = OrderNote(p, options.order);
        out += Padded(unit, 9) + Padded(TableName(r.table), 18) + Padded(std::to_string(p.address), 9) +
               Padded(std::to_string(PointNumber(r.table, p.address)), 8) + Padded(p.name, 14) +
               Padded(p.format, 8) + p.what + (values.empty() ? "" : " (" + values + ")") + "\n";
    }
    return out + "\nNote: " + std::string(GATEWAY_NOTE) + ".\n";
}

std::string PrintCsv(const MapOptions& options) {
    std::string out = "unit,table,address,number,registers,name,format,what,values\n";
    for (const Row& r : Rows(options)) {
        const Point& p = *r.point;
        // The unit and format go in unquoted: a name, a number or a type word holds no comma.
        out += r.unit + "," + Csv(TableName(r.table)) + "," + std::to_string(p.address) + "," +
               std::to_string(PointNumber(r.table, p.address)) + "," + std::to_string(p.words) + "," +
               Csv(p.name) + "," + p.format + "," + Csv(p.what) + "," + Csv(OrderNote(p, options.order)) +
               "\n";
    }
    return out;
}

std::string PrintJson(const MapOptions& options) {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const Row& r : Rows(options)) {
        const Point& p = *r.point;
        nlohmann::ordered_json row = {{"unit", r.unit}};
        if (!options.units.empty()) {
            // Asked units are numbers in the JSON, not text. Rows wrote them from an int, so the
            // conversion back cannot fail.
            row["unit"] = std::stoi(r.unit);
        }
        // Added after the unit, and the ordered type keeps the fields in this order in the output.
        row.update({{"table", TableName(r.table)},
                    {"address", p.address},
                    {"number", PointNumber(r.table, p.address)},
                    {"registers", p.words},
                    {"name", p.name},
                    {"format", p.format},
                    {"what", p.what},
                    {"values", OrderNote(p, options.order)}});
        points.push_back(row);
    }
    nlohmann::ordered_json doc = {
        {"panel_units", "1-99"},
        {"gateway_units", {0, 255}},
        {"word_order", options.order == WordOrder::HIGH_FIRST ? "high-first" : "low-first"},
        {"holding_registers", options.holding_as_input ? "as-input" : "set-points"},
        {"notes", {GATEWAY_NOTE}},
        {"points", points}};
    // Without an indent the whole document is one line.
    return doc.dump() + "\n";
}

}  // namespace

const std::vector<Point>& MapPoints() {
    return TheMap().points;
}

// Counts registers or bits, so valid addresses are those below it. A table without points, such as
// the gateway's coils, has length 0.
uint16_t TableLength(Unit unit, Table table) {
    return TheMap().next[static_cast<int>(unit)][static_cast<int>(table)];
}

// The customary numbering from 1 with the table in front: input register 0 is 30001, holding
// register 5 is 40006. BASE follows the order of Table's values.
int PointNumber(Table table, uint16_t address) {
    static constexpr int BASE[] = {1, 10001, 30001, 40001};
    return BASE[static_cast<int>(table)] + address;
}

std::string TableName(Table table) {
    // Indexed by Table as well, so a change to that enum must be repeated here.
    static const char* const NAMES[] = {"coil", "discrete input", "input register", "holding register"};
    return NAMES[static_cast<int>(table)];
}

// Rows uses this to choose which points a unit number stands for.
bool IsGatewayUnit(uint8_t unit) {
    return unit == 0 || unit == 255;
}

std::string PrintMap(const MapOptions& options) {
    switch (options.format) {
        case MapFormat::TABLE:
            return PrintTable(options);
        case MapFormat::CSV:
            return PrintCsv(options);
        case MapFormat::JSON:
            return PrintJson(options);
    }
    // Reached only by a value outside the three formats.
    return "";
}

}  // namespace zorfr::gateway
