/*
 * Decides the answer to one Modbus request without touching the serial line. Handle sorts the
 * request by unit and function code and passes it to Read, WriteCoil or the device identification.
 * Each gives back an Answer; a refusal is an Answer too, built by ExceptionAnswer with its reason
 * in words. Read and WriteCoil check the request's form first and the panel's state after, on
 * copies taken from the StateSource, so nothing here changes state. An accepted write is only
 * described in the Answer: the caller has to carry it out.
 */
#include "tools/gateway/core/modbus_request.h"

#include <algorithm>

#include "tools/gateway/core/device_id.h"
#include "tools/gateway/core/register_values.h"

namespace zorfr::gateway {
namespace {

// Both limits keep a reply within LONGEST_PDU: 125 registers or 2000 bits take 250 bytes, which
// with the function code and the byte count make 252 of the 253 allowed.
constexpr uint16_t MOST_REGISTERS = 125;
constexpr uint16_t MOST_BITS = 2000;
constexpr uint16_t COIL_ON = 0xFF00;
constexpr uint8_t EXCEPTION_BIT = 0x80;

// `bits` chooses both the largest count and the shape of the answer. `table` is the one the client
// names; Read may take the values from another.
struct ReadKind {
    uint8_t function;
    Table table;
    bool bits;
};

constexpr ReadKind READS[] = {
    {READ_COILS, Table::COILS, true},
    {READ_DISCRETE_INPUTS, Table::DISCRETE_INPUTS, true},
    {READ_HOLDING_REGISTERS, Table::HOLDING_REGISTERS, false},
    {READ_INPUT_REGISTERS, Table::INPUT_REGISTERS, false},
};

// High byte first, as Modbus sends it: 0x01 0x2C gives 300. Nothing is checked here, so the caller
// must know that at + 1 is inside the PDU; Read and WriteCoil test for 5 bytes before they call
// it.
uint16_t Word(const std::vector<uint8_t>& pdu, std::size_t at) {
    return static_cast<uint16_t>((pdu[at] << 8) | pdu[at + 1]);
}

// The pointer is into READS and so stays valid. Null is no error: Handle then tries the functions
// that read no table.
const ReadKind* FindRead(uint8_t function) {
    for (const ReadKind& kind : READS) {
        if (kind.function == function) {
            return &kind;
        }
    }
    return nullptr;
}

// A panel answers from the cache only while it has a good reading young enough, and the line is up.
std::optional<Answer> Unreachable(const PanelState& panel, const GatewayCounters& counters, int64_t now_ms,
                                  const ServeSettings& settings) {
    if (!counters.line_open) {
        return ExceptionAnswer(TARGET_FAILED, "the serial line is down");
    }
    const std::optional<int64_t> good = panel.LastGoodMs();
    if (!good) {
        return ExceptionAnswer(TARGET_FAILED, "no good reading of the panel yet");
    }
    // With `every` as 1 the limit is not stretched for gates read less often; UnservedValue does
    // that gate by gate. A reading exactly as old as the limit is already refused.
    if (now_ms - *good >= StaleLimitMs(settings, counters, 1, now_ms)) {
        return ExceptionAnswer(TARGET_FAILED, "no good reading of the panel for " +
                                                  std::to_string((now_ms - *good) / 1000) + " s");
    }
    return std::nullopt;
}

// The sources that come from a gate's reading and can therefore be missing or too old. For these
// UnservedValue takes the point's index as a gate number, so a source added here must keep to
// that.
bool IsValue(Source source) {
    return source == Source::VALUE || source == Source::SETPOINT || source == Source::ANNUNCIATOR ||
           source == Source::START_STOP;
}

// Each value in the span must come from a good reading young enough: a value never read (or read too long
// ago) is not served as if it were one. A gate not polled holds 0 and says so in its status, so a span
// across it still reads (SCADA systems merge neighbouring addresses into one read); a span of nothing else
// is no address of the panel. Statuses and ages are always true.
std::optional<Answer> UnservedValue(const PanelState& panel, Table table, uint16_t start, uint16_t count,
                                    int64_t now_ms, const GatewayCounters& counters,
                                    const ServeSettings& settings) {
    // A span of three values not polled gives points 3 and unpolled 3 and is refused; with one
    // status beside them it is 4 and 3, and it is served. A span without a mapped point passes as
    // well.
    std::size_t points = 0;
    std::size_t unpolled = 0;
    std::string first_unpolled;
    for (const Point& p : MapPoints()) {
        // start + count is summed as an int, so a span that ends at the top of the 16-bit range
        // does not wrap round to a low address.
        if (p.unit != Unit::PANEL || p.table != table || p.address < start || p.address >= start + count) {
            continue;
        }
        ++points;
        if (!IsValue(p.source)) {
            continue;
        }
        const GateState& gate = panel.gates[static_cast<std::size_t>(p.index)];
        const std::string name = GateAddress(panel.panel, static_cast<std::size_t>(p.index));
        if (gate.status == Status::NOT_POLLED) {
            first_unpolled = first_unpolled.empty() ? name : first_unpolled;
            ++unpolled;
            continue;
        }
        if (!gate.good) {
            return ExceptionAnswer(TARGET_FAILED, "no good reading of " + name + " yet");
        }
        if (now_ms - gate.good_ms >= StaleLimitMs(settings, counters, gate.every, now_ms)) {
            return ExceptionAnswer(TARGET_FAILED, "no good reading of " + name + " for " +
                                                      std::to_string((now_ms - gate.good_ms) / 1000) + " s");
        }
    }
    if (points > 0 && unpolled == points) {
        return ExceptionAnswer(ILLEGAL_ADDRESS, first_unpolled + " is not polled (--gates)");
    }
    return std::nullopt;
}

// The order of the checks settles which exception a client gets when several apply: no such table,
// then size, count and address, and only then the state of the panel.
Answer Read(const ReadKind& kind, Unit unit, const Adu& request, const StateSource& state,
            const ServeSettings& settings) {
    const std::vector<uint8_t>& pdu = request.pdu;
    // As an option, the holding registers repeat the input registers whole, for clients that read no other.
    const Table table =
        kind.table == Table::HOLDING_REGISTERS && settings.holding_as_input && unit == Unit::PANEL
            ? Table::INPUT_REGISTERS
            : kind.table;
    const uint16_t length = TableLength(unit, table);
    if (length == 0) {
        return ExceptionAnswer(ILLEGAL_FUNCTION, "the gateway's unit has no " + TableName(kind.table) + "s");
    }
    if (pdu.size() != 5) {
        return ExceptionAnswer(ILLEGAL_VALUE,
                               "a read request has 5 bytes, not " + std::to_string(pdu.size()));
    }
    const uint16_t start = Word(pdu, 1);
    const uint16_t count = Word(pdu, 3);
    const uint16_t most = kind.bits ? MOST_BITS : MOST_REGISTERS;
    if (count < 1 || count > most) {
        return ExceptionAnswer(ILLEGAL_VALUE,
                               "count " + std::to_string(count) + " (1-" + std::to_string(most) + ")");
    }
    // The sum is an int: start 65535 with count 2 makes 65537 and is refused, where 16 bits would
    // give 1 and let it through. The count is at least 1 by now, so the last address in the text
    // is never before the first.
    if (start + count > length) {
        return ExceptionAnswer(ILLEGAL_ADDRESS, TableName(kind.table) + "s " + std::to_string(start) + "-" +
                                                    std::to_string(start + count - 1) + " (the unit has 0-" +
                                                    std::to_string(length - 1) + ")");
    }
    // The time is taken once, so the panel's check, each gate's check and the view all measure age
    // from the same moment.
    const int64_t now = state.NowMs();
    const GatewayCounters counters = state.Counters();
    // The view only points at the local copies of the counters and the panel, so it must not
    // outlive this call. For the gateway's own unit its panel stays null.
    TableView view{nullptr, &counters, now, settings.order};
    PanelState panel;
    if (unit == Unit::PANEL) {
        panel = state.Panel(request.unit);
        if (std::optional<Answer> refusal = Unreachable(panel, counters, now, settings)) {
            return *refusal;
        }
        if (std::optional<Answer> refusal =
                UnservedValue(panel, table, start, count, now, counters, settings)) {
            return *refusal;
        }
        view.panel = &panel;
    }
    Answer answer;
    // The table the client asked for, not the one read: with holding_as_input the two differ.
    answer.table = kind.table;
    answer.start = start;
    if (kind.bits) {
        // The whole table is built and the span cut out of it. The cut stays inside because start
        // + count was held against TableLength, so the table built must have that many entries.
        const std::vector<uint8_t> all = Bits(unit, table, view);
        answer.kind = Answer::Kind::BITS;
        answer.bits.assign(all.begin() + start, all.begin() + start + count);
    } else {
        const std::vector<uint16_t> all = Registers(unit, table, view);
        answer.kind = Answer::Kind::REGISTERS;
        answer.registers.assign(all.begin() + start, all.begin() + start + count);
    }
    return answer;
}

// Judges a start or stop but sends nothing: the WRITE answer hands the command to the caller, who
// replies once the outcome is known.
Answer WriteCoil(Unit unit, const Adu& request, const StateSource& state, const ServeSettings& settings) {
    const std::vector<uint8_t>& pdu = request.pdu;
    if (unit == Unit::GATEWAY) {
        return ExceptionAnswer(ILLEGAL_FUNCTION, "the gateway's unit has no coils");
    }
    if (pdu.size() != 5) {
        return ExceptionAnswer(ILLEGAL_VALUE, "a coil write has 5 bytes, not " + std::to_string(pdu.size()));
    }
    const uint16_t address = Word(pdu, 1);
    const uint16_t value = Word(pdu, 3);
    if (address >= TableLength(Unit::PANEL, Table::COILS)) {
        return ExceptionAnswer(ILLEGAL_ADDRESS,
                               "coil " + std::to_string(address) + " (the start/stop coil is 0)");
    }
    if (value != COIL_ON && value != 0) {
        return ExceptionAnswer(ILLEGAL_VALUE, "coil value " + std::to_string(value) + " (0xFF00 or 0)");
    }
    // Permission comes before reachability, so a panel closed to writes answers 0x01 whether the
    // line is up or down.
    const PanelState panel = state.Panel(request.unit);
    if (!panel.writes_allowed) {
        return ExceptionAnswer(ILLEGAL_FUNCTION, "writes are not allowed for this panel (--allow-writes)");
    }
    if (std::optional<Answer> refusal = Unreachable(panel, state.Counters(), state.NowMs(), settings)) {
        return *refusal;
    }
    Answer answer;
    answer.kind = Answer::Kind::WRITE;
    answer.table = Table::COILS;
    answer.start = address;
    answer.start_command = value == COIL_ON;
    return answer;
}

}  // namespace

int64_t StaleLimitMs(const ServeSettings& settings, const GatewayCounters& counters, int every,
                     int64_t now_ms) {
    // With no round under way this is 0 and the last round's length or the period decides.
    const int64_t under_way = counters.round_started_ms ? now_ms - *counters.round_started_ms : 0;
    const int64_t round = std::max({settings.period_ms, int64_t{counters.round_ms}, under_way});
    // With a limit of 30000 ms, a gate read every 4 rounds and rounds of 5000 ms, 2 * 4 * 5000 =
    // 40000 ms applies; a gate read in each round gets 10000 and so keeps the 30000.
    return std::max<int64_t>(settings.stale_ms, 2 * int64_t{every} * round);
}

Answer ExceptionAnswer(uint8_t code, std::string why) {
    Answer answer;
    answer.kind = Answer::Kind::EXCEPTION;
    answer.exception = code;
    answer.why = std::move(why);
    return answer;
}

Answer Handle(const Adu& request, const StateSource& state, const ServeSettings& settings) {
    // Comes before the unit is looked at, so such a code is dropped for an unknown unit too,
    // rather than answered with an exception.
    if (!request.pdu.empty() && (request.pdu[0] & EXCEPTION_BIT) != 0) {
        Answer drop;
        drop.kind = Answer::Kind::DROP;
        drop.why = "function code " + HexByte(request.pdu[0]) + " has the exception bit set: no request";
        return drop;
    }
    const bool gateway = IsGatewayUnit(request.unit);
    // The range is tested first, so the state is never asked for a panel number above LAST_PANEL.
    if (!gateway && (request.unit > LAST_PANEL || !state.Panel(request.unit).configured)) {
        return ExceptionAnswer(PATH_UNAVAILABLE,
                               "unit " + std::to_string(request.unit) + " is no panel the gateway serves");
    }
    // Must stay ahead of the read of pdu[0] below. Framer passes on no empty PDU, but Handle does
    // not count on that.
    if (request.pdu.empty()) {
        return ExceptionAnswer(ILLEGAL_VALUE, "an empty request");
    }
    const Unit unit = gateway ? Unit::GATEWAY : Unit::PANEL;
    const uint8_t function = request.pdu[0];
    if (const ReadKind* kind = FindRead(function)) {
        return Read(*kind, unit, request, state, settings);
    }
    if (function == WRITE_SINGLE_COIL) {
        return WriteCoil(unit, request, state, settings);
    }
    if (function == ENCAPSULATED) {
        return DeviceIdentification(request.pdu, settings.version);
    }
    return ExceptionAnswer(ILLEGAL_FUNCTION, "function " + HexByte(function) + " is not served");
}

std::string HexByte(uint8_t byte) {
    static const char DIGITS[] = "0123456789ABCDEF";
    return std::string("0x") + DIGITS[byte >> 4] + DIGITS[byte & 0xF];
}

std::string ExceptionName(uint8_t code) {
    switch (code) {
        case ILLEGAL_FUNCTION:
            return "0x01 illegal function";
        case ILLEGAL_ADDRESS:
            return "0x02 illegal data address";
        case ILLEGAL_VALUE:
            return "0x03 illegal data value";
        case DEVICE_FAILURE:
            return "0x04 server device failure";
        case DEVICE_BUSY:
            return "0x06 server device busy";
        case PATH_UNAVAILABLE:
            return "0x0A gateway path unavailable";
        case TARGET_FAILED:
            return "0x0B gateway target device failed to respond";
        // A code without a name here still gives a usable log text, in decimal.
        default:
            return "exception " + std::to_string(code);
    }
}

}  // namespace zorfr::gateway
