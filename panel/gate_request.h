// What every gate operation starts from: the connection, the gate's access record, and its address
// upper-cased for messages (the GAS).
#pragma once

#include <cstdint>

#include "host/records.h"
#include "panel/commands.h"

namespace zorfr {

// Long enough for any address parsing accepts; a longer text is shown cut short, never overrun.
constexpr uint32_t GAS_SIZE = 64;

struct GateRequest {
    ConnectionContext* context;
    GateAccess* access;
    char gas[GAS_SIZE];
};

// False when the host passed no context, no access record, or a panel number that parsing never gives:
// such a request must not reach the line.
bool OpenGateRequest(const DriverRequest* request, GateRequest* gate);

// Up to EXCHANGE_ATTEMPTS exchanges, one straight after the other; true once a complete reply arrived. A
// connection with no port open fails at once, without a system call.
bool ExchangeWithRetries(ConnectionContext& context, const Command& command, char* reply);
// The pause panels need before a read; none where no port is open, as nothing will be read.
void PauseBeforeRead(const ConnectionContext& context);

// A single gate's value is a 16-bit word at byte 2 of its buffer; bytes 0-1 are the host's.
void StoreSingleValue(void* buffer, int16_t value);
uint16_t LoadSingleValue(const void* buffer);

}  // namespace zorfr
