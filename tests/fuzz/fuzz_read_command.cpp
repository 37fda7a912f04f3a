// BuildReadCommand for any GateAddress words, and the set-point and start/stop commands for any panel
// number. A read must never look like a start or stop: its byte 3 is never 'R' or 'S', and only the
// suction reads P1 and T1 carry an 'S', at byte 4. Input: panel, type, index, 4 bytes each, little-endian.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "panel/commands.h"
#include "tests/support/fuzz/check.h"

namespace {

using zorfr::Command;
using zorfr::GateAddress;
using zorfr::fuzz::Check;

bool SameCommand(const Command& a, const Command& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Lengths {
    uint32_t command;
    uint32_t reply;
};

// The command and reply lengths of each read; zeros for a gate that has no single read.
Lengths ReadLengths(const GateAddress& gate) {
    const bool letter_index = gate.index >= 1 && gate.index <= 4;
    switch (gate.type) {
        case 'I':
            return {4, gate.index == 6 ? zorfr::SHORT_REPLY : zorfr::STATUS_REPLY};
        case 'P':
        case 'T':
            return letter_index ? Lengths{5, zorfr::SHORT_REPLY} : Lengths{0, 0};
        case 'A':
            return {6, zorfr::SCREEN_REPLY};
    }
    return {0, 0};
}

void CheckPrefix(const Command& command, int32_t panel) {
    Check(command.bytes[0] == '#');
    if (panel >= 0 && panel <= 99) {
        Check(command.bytes[1] == '0' + panel / 10 && command.bytes[2] == '0' + panel % 10);
    }
}

void CheckRead(const GateAddress& gate) {
    Command command;
    std::memset(&command, 0xA5, sizeof command);
    const Command before = command;
    const Lengths lengths = ReadLengths(gate);
    if (!zorfr::BuildReadCommand(gate, &command)) {
        Check(lengths.command == 0 && SameCommand(command, before));
        return;
    }
    Check(lengths.command != 0 && command.reply_length == lengths.reply &&
          command.length <= zorfr::MAX_COMMAND);
    Check(command.length == lengths.command);
    CheckPrefix(command, gate.panel);
    Check(command.bytes[3] != 'R' && command.bytes[3] != 'S');
    const bool suction = (gate.type == 'P' || gate.type == 'T') && gate.index == 1;
    Check(command.length < 5 || (command.bytes[4] == 'S') == suction);
}

void CheckSetpoint(int32_t panel) {
    const Command command = zorfr::BuildSetpointCommand(panel);
    Check(command.length == 5 && command.reply_length == zorfr::SCREEN_REPLY);
    CheckPrefix(command, panel);
    Check(command.bytes[3] == 'D' && command.bytes[4] == 'S');
}

void CheckStartStop(int32_t panel, bool start) {
    const Command command = zorfr::BuildStartStopCommand(panel, start);
    Check(command.length == zorfr::MAX_COMMAND && command.reply_length == zorfr::SHORT_REPLY);
    CheckPrefix(command, panel);
    Check(command.bytes[3] == (start ? 'R' : 'S'));
    Check(command.bytes[4] == command.bytes[1] && command.bytes[5] == command.bytes[2]);
}

// Random words seldom land where arithmetic on them overflows, so each input also tries these.
constexpr int32_t EDGES[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 48, INT32_MAX - 47, INT32_MAX};

void CheckAll(const GateAddress& gate) {
    CheckRead(gate);
    CheckSetpoint(gate.panel);
    CheckStartStop(gate.panel, true);
    CheckStartStop(gate.panel, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GateAddress gate{};
    std::memcpy(&gate, data, std::min(size, size_t{12}));
    CheckAll(gate);
    for (int32_t edge : EDGES) {
        CheckAll({edge, gate.type, gate.index, 0, 0});
        CheckAll({gate.panel, gate.type, edge, 0, 0});
    }
    return 0;
}
