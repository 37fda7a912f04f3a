// The gateway's request handling and register map, fed any bytes a client could send: framed in chunks
// as they might arrive, each request answered from a cache whose state the input also picks. Every answer
// must be one a Modbus client can take: an exception the gateway documents, or exactly the span asked
// for, inside the unit's table, holding the cache's values (a value never good is 0, its status says so).
#include <array>
#include <cstdint>
#include <cstdlib>

#include "tests/support/fuzz/check.h"
#include "tools/gateway/core/cache.h"
#include "tools/gateway/core/modbus_frame.h"
#include "tools/gateway/core/register_values.h"
#include "tools/gateway/core/modbus_request.h"

namespace {

using namespace zorfr::gateway;
using zorfr::fuzz::Check;

// High byte first, as Modbus sends its numbers: 00 1B gives 27. The caller must know that `at + 1`
// is inside the PDU; CheckAnswer settles its size first.
uint16_t Word(const std::vector<uint8_t>& pdu, std::size_t at) {
    return static_cast<uint16_t>((pdu[at] << 8) | pdu[at + 1]);
}

// Taking from an exhausted input gives 0, so even an empty one sets up the whole cache before the
// run ends.
struct Input {
    const uint8_t* data;
    std::size_t size;
    uint8_t Take() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

// Valid for functions 1 to 4 only, since the code less one is the index: 3 gives the holding
// registers.
Table TableOf(uint8_t function) {
    static constexpr Table TABLES[] = {Table::COILS, Table::DISCRETE_INPUTS, Table::HOLDING_REGISTERS,
                                       Table::INPUT_REGISTERS};
    return TABLES[function - 1];
}

// What the state says the span's first register must be, where the map makes that plain.
void CheckValues(const Answer& a, const Adu& request, const Cache& cache, bool holding_as_input) {
    const bool input =
        a.table == Table::INPUT_REGISTERS || (a.table == Table::HOLDING_REGISTERS && holding_as_input);
    if (!input || IsGatewayUnit(request.unit)) {
        return;
    }
    // A request changes neither the clock nor the stored readings here, so this is the state the
    // answer was made from.
    const PanelState panel = cache.Panel(request.unit);
    for (std::size_t k = 0; k < a.registers.size(); ++k) {
        const std::size_t address = a.start + k;
        if (address < 18) {  // a gate's value
            const GateState& gate = panel.gates[address];
            // Compared as the unsigned bit pattern: a stored -1 must read 65535. Only the gate's
            // first value is looked at.
            Check(a.registers[k] == (gate.good ? static_cast<uint16_t>((*gate.good)[0]) : 0));
        } else if (address >= 27 && address < 46) {
            // Statuses follow the gates' own order from 27, so register 31 is gate 4's and 45 is
            // gate 18's. Registers 18 to 26 are passed over.
            Check(a.registers[k] == static_cast<uint16_t>(panel.gates[address - 27].status));
        }
    }
}

// Each kind of answer returns from its own case, so the Check(false) at the end catches a kind
// outside the enumeration.
void CheckAnswer(const Answer& a, const Adu& request, const Cache& cache, const ServeSettings& settings) {
    static constexpr std::array<uint8_t, 7> DOCUMENTED = {ILLEGAL_FUNCTION, ILLEGAL_ADDRESS, ILLEGAL_VALUE,
                                                          DEVICE_FAILURE,   DEVICE_BUSY,     PATH_UNAVAILABLE,
                                                          TARGET_FAILED};
    const std::vector<uint8_t>& pdu = request.pdu;
    switch (a.kind) {
        case Answer::Kind::EXCEPTION:
            Check(std::find(DOCUMENTED.begin(), DOCUMENTED.end(), a.exception) != DOCUMENTED.end());
            Check(!a.why.empty());
            Check(pdu.empty() || pdu[0] < 0x80);  // its reply's function code, with 0x80 added, is one byte
            return;
        case Answer::Kind::DROP:
            // Such a function has no exception reply: 0x83 with 0x80 added no longer fits its
            // byte.
            Check(!pdu.empty() && pdu[0] >= 0x80 && !a.why.empty());
            return;
        case Answer::Kind::REGISTERS:
        case Answer::Kind::BITS: {
            // Must stay ahead of the lines below: Word reads up to pdu[4], and TableOf indexes
            // with pdu[0] - 1.
            Check(pdu.size() == 5 && pdu[0] >= 1 && pdu[0] <= 4);
            const bool bits = a.kind == Answer::Kind::BITS;
            const std::size_t count = bits ? a.bits.size() : a.registers.size();
            Check(a.table == TableOf(pdu[0]) && bits == (pdu[0] <= 2));
            Check(a.start == Word(pdu, 1) && count == Word(pdu, 3) && count >= 1);
            // Both limits come to 250 data bytes, which the reply's one-byte count can hold.
            Check(count <= (bits ? 2000u : 125u));
            const Unit unit = IsGatewayUnit(request.unit) ? Unit::GATEWAY : Unit::PANEL;
            const bool mirrored =
                settings.holding_as_input && unit == Unit::PANEL && a.table == Table::HOLDING_REGISTERS;
            // Mirrored holding registers show the input registers, so that table's length bounds
            // the span.
            Check(a.start + count <= TableLength(unit, mirrored ? Table::INPUT_REGISTERS : a.table));
            for (const uint8_t bit : a.bits) {
                Check(bit <= 1);
            }
            CheckValues(a, request, cache, settings.holding_as_input);
            return;
        }
        case Answer::Kind::RAW:
            Check(!a.pdu.empty() && a.pdu[0] == ENCAPSULATED && a.pdu.size() <= LONGEST_PDU);
            return;
        case Answer::Kind::WRITE:
            Check(pdu.size() == 5 && pdu[0] == WRITE_SINGLE_COIL && cache.Panel(request.unit).writes_allowed);
            return;
    }
    Check(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    int64_t now = 100000;
    // The clock is captured by reference, so moving `now` later ages what is stored. Gate 2 is
    // listed but gets no reading below, which keeps a never-read gate in play.
    Cache cache([&now] { return now; }, {1, 5, 99}, {0, 2, 10, 14, 18}, {5});
    const uint8_t flags = in.Take();
    cache.SetLineOpen((flags & 1) != 0);
    for (const int panel : {1, 5, 99}) {
        for (const std::size_t gate : {std::size_t{0}, std::size_t{10}, std::size_t{14}, std::size_t{18}}) {
            const uint8_t pick = in.Take();
            // The remainder keeps the status within 1 to 3: a pick of 5 gives 3.
            Reading r{static_cast<Status>(1 + pick % 3), {}, "picked", false, false};
            for (int16_t& v : r.values) {
                v = static_cast<int16_t>((in.Take() << 8) | in.Take());
            }
            cache.Store(panel, gate, r);
        }
    }
    // Has to follow the stores, or the readings would be as new as the clock. The top flag bit
    // counts here too: 0x80 moves the time 64 s and also picks the low-first word order.
    now += (flags >> 1) * 1000;  // up to 127 s: some panels stale
    const uint8_t serving = in.Take();
    const ServeSettings settings{30000, (flags & 0x80) != 0 ? WordOrder::LOW_FIRST : WordOrder::HIGH_FIRST,
                                 "1.0.0", 1000, (serving & 1) != 0};
    for (const Unit unit : {Unit::PANEL, Unit::GATEWAY}) {
        const PanelState panel = cache.Panel(5);
        const GatewayCounters counters = cache.Counters();
        const TableView view{&panel, &counters, now, settings.order};
        Check(Registers(unit, Table::INPUT_REGISTERS, view).size() ==
              TableLength(unit, Table::INPUT_REGISTERS));
        Check(Bits(unit, Table::DISCRETE_INPUTS, view).size() == TableLength(unit, Table::DISCRETE_INPUTS));
    }
    Framer framer;
    while (in.size > 0) {
        // One byte picks a chunk of 1 to 32 bytes: 40 gives 9. std::min holds in.size by
        // reference, so it sees the size after Take has used that byte; an earlier copy could let
        // Append read one byte past the end. When the picking byte was the last, the chunk is
        // empty and the loop ends.
        const std::size_t chunk = std::min<std::size_t>(in.Take() % 32 + 1, in.size);
        framer.Append(in.data, chunk);
        in.data += chunk;
        in.size -= chunk;
        std::string error;
        // A chunk may complete several requests or none, so the framer is drained before more is
        // appended.
        while (const std::optional<Adu> request = framer.Next(error)) {
            Check(request->bytes.size() <= LONGEST_ADU &&
                  request->pdu.size() + MBAP_HEADER == request->bytes.size());
            CheckAnswer(Handle(*request, cache, settings), *request, cache, settings);
        }
        if (!error.empty()) {
            return 0;  // the connection would be closed
        }
    }
    return 0;
}
