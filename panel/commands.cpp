#include "panel/commands.h"

#include <cstring>

namespace zorfr {
namespace {

constexpr char SETPOINT_TEMPLATE[] = "#01DS";
constexpr char START_STOP_TEMPLATE[] = "#01R01    ";

void PutPanel(char* at, int32_t panel) {
    at[0] = static_cast<char>('0' + panel / 10);
    at[1] = static_cast<char>('0' + panel % 10);
}

// `rest` is measured by its array size, not by a NUL: an index byte may itself be 0.
template <size_t N>
Command Prefixed(int32_t panel, const char (&rest)[N], uint32_t reply_length) {
    Command c{};
    c.bytes[0] = '#';
    PutPanel(c.bytes + 1, panel);
    const size_t n = N - 1;
    std::memcpy(c.bytes + 3, rest, n);
    c.length = static_cast<uint32_t>(3 + n);
    c.reply_length = reply_length;
    return c;
}

// P and T gates name their value with the index-th letter of `letters`.
bool BuildLetterRead(const GateAddress& gate, char type, const char (&letters)[5], Command* command) {
    if (gate.index < 1 || gate.index > 4) {
        return false;
    }
    const char rest[] = {type, letters[gate.index - 1], '\0'};
    *command = Prefixed(gate.panel, rest, SHORT_REPLY);
    return true;
}

}  // namespace

bool BuildReadCommand(const GateAddress& gate, Command* command) {
    switch (gate.type) {
        case 'I':
            *command = gate.index == 6 ? Prefixed(gate.panel, "A", SHORT_REPLY)
                                       : Prefixed(gate.panel, "I", STATUS_REPLY);
            return true;
        case 'P':
            return BuildLetterRead(gate, 'P', "SDOF", command);
        case 'T':
            return BuildLetterRead(gate, 'T', "SDOP", command);
        case 'A': {
            // A blank index (-16) gives a blank here, and it is sent as it is. Unsigned, so that an index
            // no parse gives wraps to some byte instead of overflowing.
            const char rest[] = {'D', 'A', static_cast<char>('0' + static_cast<uint32_t>(gate.index)), '\0'};
            *command = Prefixed(gate.panel, rest, SCREEN_REPLY);
            return true;
        }
    }
    return false;
}

Command BuildSetpointCommand(int32_t panel) {
    Command c{};
    std::memcpy(c.bytes, SETPOINT_TEMPLATE, sizeof SETPOINT_TEMPLATE - 1);
    PutPanel(c.bytes + 1, panel);
    c.length = sizeof SETPOINT_TEMPLATE - 1;
    c.reply_length = SCREEN_REPLY;
    return c;
}

Command BuildStartStopCommand(int32_t panel, bool start) {
    Command c{};
    std::memcpy(c.bytes, START_STOP_TEMPLATE, MAX_COMMAND);
    PutPanel(c.bytes + 1, panel);
    c.bytes[3] = start ? 'R' : 'S';
    PutPanel(c.bytes + 4, panel);
    c.length = MAX_COMMAND;
    c.reply_length = SHORT_REPLY;
    return c;
}

}  // namespace zorfr
