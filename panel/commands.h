// The panels' commands: '#', two panel digits, then the bytes of the request; no terminator.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace zorfr {

constexpr int EXCHANGE_ATTEMPTS = 4;
constexpr uint32_t STATUS_REPLY = 12;
constexpr uint32_t SHORT_REPLY = 5;
constexpr uint32_t SCREEN_REPLY = 336;
constexpr uint32_t MAX_COMMAND = 6;
// Panels need this long between commands before they answer a read.
constexpr uint32_t READ_PAUSE_MS = 20;

struct Command {
    char bytes[MAX_COMMAND];
    uint32_t length;
    uint32_t reply_length;
};

// The single read of an I, P, T or A gate. False for any other gate, and for a P or T index outside 1-4,
// which parsing never gives: such a request must not reach the line.
bool BuildReadCommand(const GateAddress& gate, Command* command);
Command BuildSetpointCommand(int32_t panel);
Command BuildStartStopCommand(int32_t panel, bool start);

}  // namespace zorfr
