// What the gateway answers to one request, decided from the cache alone (the line is never read for a
// client): data, a deferred start/stop, or an exception.
//   0x01 a function the unit does not have, or a write refused (writes not allowed for the panel)
//   0x02 an address outside the unit's table, or a span of nothing but values of gates not polled
//   0x03 a count of 0 or more than 125 registers / 2000 bits, a malformed request, a coil value not 0/1
//   0x04 a write that failed (the panel refused it or did not acknowledge it)
//   0x06 a write that could not be started before its deadline (never sent later)
//   0x0A a unit that is no configured panel and not the gateway (0, 255)
//   0x0B a panel without a good reading within the staleness limit, the line down, or a value in the span
//        without a good reading within that limit (statuses and ages are served while the panel answers)
// A function code with the high bit set is no request (that bit marks an exception reply): nothing a client
// could take for an answer exists for it, so the connection is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gateway/core/modbus_frame.h"
#include "tools/gateway/core/register_map.h"
#include "tools/gateway/core/state.h"

namespace zorfr::gateway {

enum Exception : uint8_t {
    ILLEGAL_FUNCTION = 0x01,
    ILLEGAL_ADDRESS = 0x02,
    ILLEGAL_VALUE = 0x03,
    DEVICE_FAILURE = 0x04,
    DEVICE_BUSY = 0x06,
    PATH_UNAVAILABLE = 0x0A,
    TARGET_FAILED = 0x0B,
};

enum FunctionCode : uint8_t {
    READ_COILS = 0x01,
    READ_DISCRETE_INPUTS = 0x02,
    READ_HOLDING_REGISTERS = 0x03,
    READ_INPUT_REGISTERS = 0x04,
    WRITE_SINGLE_COIL = 0x05,
    ENCAPSULATED = 0x2B,
};

struct Answer {
    enum class Kind { EXCEPTION, REGISTERS, BITS, RAW, WRITE, DROP };
    Kind kind = Kind::EXCEPTION;
    uint8_t exception = 0;
    std::string why;  // an exception's or a DROP's reason, for the log
    // REGISTERS, BITS: the requested span
    Table table = Table::INPUT_REGISTERS;
    uint16_t start = 0;
    std::vector<uint16_t> registers;
    std::vector<uint8_t> bits;  // a byte (0, 1) per address
    std::vector<uint8_t> pdu;   // RAW: the reply's PDU
    // WRITE: start (true) or stop, of the unit's panel
    bool start_command = false;
};

// What a request is answered from. Each call copies what it gives under the cache's lock.
class StateSource {
  public:
    virtual ~StateSource() = default;
    virtual PanelState Panel(int panel) const = 0;
    virtual GatewayCounters Counters() const = 0;
    virtual int64_t NowMs() const = 0;
};

struct ServeSettings {
    int64_t stale_ms = 30000;
    WordOrder order = WordOrder::HIGH_FIRST;
    std::string version;
    int64_t period_ms = 1000;       // the poller's: a round takes at least this
    bool holding_as_input = false;  // holding registers in the input registers' layout
};

// How old a value may be and still be served: the staleness limit, or twice the time between two readings
// of its gate when that is longer (a round longer than the limit, or a gate read every `every` rounds), so a
// line full of panels stays served and only a value that missed its readings is refused. A round is as
// long as the last one, or the one under way if it has lasted longer (the first, or one slowed by panels
// gone silent).
int64_t StaleLimitMs(const ServeSettings& settings, const GatewayCounters& counters, int every,
                     int64_t now_ms);

Answer Handle(const Adu& request, const StateSource& state, const ServeSettings& settings);
Answer ExceptionAnswer(uint8_t code, std::string why);

// "0x0B gateway target device failed to respond"
std::string ExceptionName(uint8_t code);
std::string HexByte(uint8_t byte);  // "0x2B"

}  // namespace zorfr::gateway
