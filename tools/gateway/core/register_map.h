// The register map, the same for every panel: which value each coil, discrete input and register holds,
// for the answers and for `zorfr-gateway map`. Each table is contiguous from address 0, so a block read of
// up to 125 registers anywhere inside it works.
//
// Unit = panel number (1-99):
//   input registers   0-17   the gates' values (I1-I6, P1-P4, T1-T4, A1-A4), 16-bit two's complement
//                     18-26  set points 1-9 (gate S1)
//                     27-45  each gate's status (0 not read yet, 1 good, 2 suspect, 3 failed, 4 not polled)
//                     46-64  each gate's age: seconds since its last good reading (65535: none, or longer)
//   holding registers 0-8    set points 1-9 again, for clients that read set points there (read only); or,
//                            as an option, 0-64 as the input registers, for clients that read no other table
//   discrete inputs   0-19   annunciator points, 1 = active: page 1 positions 1-6, page 2, page 3, page 4 1-2
//   coil              0      start/stop: write 1 starts, 0 stops (only with --allow-writes); reads 1 while
//                            the compressor state reads running
// Unit 0 or 255 = the gateway itself: input registers only (functions 1, 2, 3 and 5 answer 0x01), 32-bit
// values across two registers in the word order chosen (high word first by default).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorfr::gateway {

enum class Table { COILS, DISCRETE_INPUTS, INPUT_REGISTERS, HOLDING_REGISTERS };
enum class Unit { PANEL, GATEWAY };
enum class WordOrder { HIGH_FIRST, LOW_FIRST };

enum class Source {
    VALUE,        // gate `index`'s value
    SETPOINT,     // set point `index` (0-8)
    STATUS,       // gate `index`'s status
    AGE,          // gate `index`'s age
    ANNUNCIATOR,  // gate `index`'s page, position `position` (0-based)
    START_STOP,
    ROUNDS,
    ROUND_MS,
    UPTIME,
    REQUESTS,
    CLIENTS,
    PANELS,
    LINE_OPEN,
    PANEL_AGE,  // panel `index`'s last good reading
};

struct Point {
    Unit unit;
    Table table;
    uint16_t address;  // 0-based, as on the wire
    uint16_t words;    // registers it spans: 2 for a 32-bit value; 1 for a bit
    Source source;
    int index;
    int position;
    std::string name;    // "I1", "S1.3", "A1.2", "rounds"
    std::string what;    // "slide valve position"
    std::string format;  // int16, uint16, uint32, bit
    std::string values;  // unit or meanings
};

const std::vector<Point>& MapPoints();
// How many addresses a unit's table has; 0 for a table the unit does not have.
uint16_t TableLength(Unit unit, Table table);
// The traditional 1-based number: 00001 coils, 10001 discrete inputs, 30001 input, 40001 holding registers.
int PointNumber(Table table, uint16_t address);
std::string TableName(Table table);  // "input register"
// The unit of a unit id; none for a panel number outside 1-99 that is no gateway id either.
bool IsGatewayUnit(uint8_t unit);

enum class MapFormat { TABLE, CSV, JSON };
struct MapOptions {
    MapFormat format = MapFormat::TABLE;
    WordOrder order = WordOrder::HIGH_FIRST;
    bool holding_as_input = false;  // the holding registers repeat the input registers
    // Units to list, a row per unit and point (as a SCADA's tag import takes it); none: a row per point.
    std::vector<int> units;
};
std::string PrintMap(const MapOptions& options);

}  // namespace zorfr::gateway
