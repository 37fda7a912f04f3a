// FN_READ_BLOCK: the nine set points of a panel in one exchange.
#include "host/log.h"
#include "host/operations.h"
#include "panel/decode.h"
#include "panel/gate_request.h"
#include "serial/serial_port.h"

namespace zorfr {

int32_t OpReadBlock(const DriverRequest* request) {
    GateRequest gate;
    const bool opened = OpenGateRequest(request, &gate);
    // Tested before the result of opening, so a gate of another type gets its own message even
    // when opening failed.
    if (gate.access != nullptr && gate.access->gate.type != 'S') {
        Log("DIVAV: BlockRead only for Set Points! GAS = %s", gate.gas);
        return RESULT_REJECTED;
    }
    if (!opened || gate.access->value == nullptr) {
        Log("DIVAV: Block Read Failed. GAS = %s rc = 1", gate.gas);
        return RESULT_REJECTED;
    }
    PauseBeforeRead(*gate.context);
    const Command command = BuildSetpointCommand(gate.access->gate.panel);
    // The set point command asks for the same SCREEN_REPLY length, so the buffer holds the whole
    // reply.
    char reply[SCREEN_REPLY];
    if (!ExchangeWithRetries(*gate.context, command, reply)) {
        Log("DIVAV: Block Read Failed. GAS = %s rc = 2", gate.gas);
        return RESULT_FAILED;
    }
    // Writes up to nine 16-bit values, 18 bytes in all. A field without a readable number leaves
    // the host's old value in its place, and the read still succeeds.
    DecodeSetpointScreen(reply, sizeof reply, gate.access->value);
    return RESULT_OK;
}

}  // namespace zorfr
