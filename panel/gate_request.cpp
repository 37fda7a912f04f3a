/*
 * Steps the gate operations share: unpack and check the request, trade a command for its reply,
 * and move the 16-bit value in or out of the host's buffer.
 */
#include "panel/gate_request.h"

#include <cstring>

#include "gates/text_fields.h"
#include "serial/serial_port.h"

namespace zorfr {

constexpr size_t SINGLE_VALUE_OFFSET = 2;

bool OpenGateRequest(const DriverRequest* request, GateRequest* gate) {
    gate->context = request->context;
    gate->access = static_cast<GateAccess*>(request->params);
    // Emptied before the first rejection, because callers log gas even when this returns false.
    gate->gas[0] = '\0';
    if (gate->access == nullptr) {
        return false;
    }
    UpperCaseCopy(gate->access->address, gate->gas, GAS_SIZE);
    const int32_t panel = gate->access->gate.panel;
    return gate->context != nullptr && panel >= FIRST_PANEL && panel <= LAST_PANEL;
}

bool ExchangeWithRetries(ConnectionContext& context, const Command& command, char* reply) {
    if (context.port_handle == nullptr) {
        return false;
    }
    for (int attempt = 0; attempt < EXCHANGE_ATTEMPTS; ++attempt) {
        // The send result is not looked at: only a complete reply ends the loop early, and each
        // send first purges input left from the attempt before.
        SendCommand(context, command.bytes, command.length);
        if (ReceiveReply(context, reply, command.reply_length)) {
            return true;
        }
    }
    return false;
}

void PauseBeforeRead(const ConnectionContext& context) {
    if (context.port_handle != nullptr) {
        PauseMilliseconds(READ_PAUSE_MS);
    }
}

void StoreSingleValue(void* buffer, int16_t value) {
    std::memcpy(static_cast<char*>(buffer) + SINGLE_VALUE_OFFSET, &value, sizeof value);
}

// Read as unsigned, a stored -1 becomes 65535 and fails OpWrite's test for at most 1.
uint16_t LoadSingleValue(const void* buffer) {
    uint16_t value;
    std::memcpy(&value, static_cast<const char*>(buffer) + SINGLE_VALUE_OFFSET, sizeof value);
    return value;
}

}  // namespace zorfr
