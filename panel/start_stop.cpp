// FN_WRITE: the only request that changes anything on a panel, and only a start or a stop.
#include "host/log.h"
#include "host/operations.h"
#include "panel/gate_request.h"
#include "serial/serial_port.h"

namespace zorfr {

int32_t OpWrite(const DriverRequest* request) {
    GateRequest gate;
    const bool valid = OpenGateRequest(request, &gate) && gate.access->gate.type == 'R' &&
                       gate.access->value != nullptr && LoadSingleValue(gate.access->value) <= 1;
    if (!valid) {
        Log("DIVAV: Wrong Value/Gate Type. Write failed. GAS=%s", gate.gas);
        return RESULT_REJECTED;
    }
    const bool start = LoadSingleValue(gate.access->value) == 1;
    const Command command = BuildStartStopCommand(gate.access->gate.panel, start);
    char reply[SHORT_REPLY];
    if (!ExchangeWithRetries(*gate.context, command, reply)) {
        Log("DIVAV: Write failed. GAS=%s rc = 2", gate.gas);
        return RESULT_FAILED;
    }
    if (reply[0] != 'A') {
        // A refusal is the panel's answer: the command is not sent again.
        Log("DIVAV: Write failed. GAS=%s rc = 1", gate.gas);
        return RESULT_REJECTED;
    }
    return RESULT_OK;
}

int32_t OpWriteBlock(const DriverRequest* request) {
    GateRequest gate;
    OpenGateRequest(request, &gate);
    Log("DIVAV: Block Write nor supported. GAS=%s", gate.gas);
    return RESULT_REJECTED;
}

}  // namespace zorfr
