// FN_READ: one gate value from a panel.
#include "host/log.h"
#include "host/operations.h"
#include "panel/decode.h"
#include "panel/gate_request.h"
#include "serial/serial_port.h"

namespace zorfr {
namespace {

// Shared exit for requests turned down before anything is sent; a null reason logs only the
// closing line.
int32_t Refuse(const GateRequest& gate, const char* reason) {
    if (reason != nullptr) {
        Log(reason);
    }
    Log("DIVAV: Read Failed. GAS = %s rc = 1", gate.gas);
    return RESULT_REJECTED;
}

// Start/stop and set-point gates have no single read.
const char* NoSingleRead(int32_t type) {
    switch (type) {
        case 'R':
            return "DIVAV: No Single read for Start/Stop gates";
        case 'S':
            return "DIVAV: No Single read for Set Points";
    }
    return nullptr;
}

}  // namespace

int32_t OpRead(const DriverRequest* request) {
    GateRequest gate;
    // The order matters: the access record is known to be non-null before its value pointer is
    // read.
    if (!OpenGateRequest(request, &gate) || gate.access->value == nullptr) {
        return Refuse(gate, nullptr);
    }
    const GateAddress address = gate.access->gate;
    // Runs before the type check, so a refused R or S gate also takes the pause when a port is
    // open.
    PauseBeforeRead(*gate.context);
    if (const char* reason = NoSingleRead(address.type)) {
        return Refuse(gate, reason);
    }
    Command command;
    if (!BuildReadCommand(address, &command)) {
        return Refuse(gate, nullptr);
    }
    char reply[SCREEN_REPLY];
    if (!ExchangeWithRetries(*gate.context, command, reply)) {
        Log("DIVAV: Read Failed. GAS = %s rc = 2", gate.gas);
        return RESULT_FAILED;
    }
    int16_t value = 0;
    // A complete reply that does not convert still ends in RESULT_OK, with the host's buffer left
    // untouched.
    if (DecodeSingleReply(address.type, address.index, reply, command.reply_length, &value)) {
        StoreSingleValue(gate.access->value, value);
    }
    return RESULT_OK;
}

}  // namespace zorfr
