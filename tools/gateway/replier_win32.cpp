/*
 * Sends one answer to one client, either as ready bytes through the network or through libmodbus,
 * which builds the frame from the request and a small mapping. A single libmodbus context serves
 * all clients and is pointed at the client's socket before each such reply, so two sends must not
 * run at once. The context never connects anywhere itself.
 */
#include "tools/gateway/replier_win32.h"

#include <modbus.h>

namespace zorfr::gateway {
namespace {

// A mapping of one table only, shifted to the span the answer holds.
modbus_mapping_t MappingOf(Answer& answer) {
    // The mapping points into the answer's vectors, so the answer must outlive it and stay
    // unresized. Kind and table must agree, as the count follows the kind and the pointer the
    // table. libmodbus subtracts the start: with start 100, address 100 is element 0. The other
    // tables stay empty.
    modbus_mapping_t mapping{};
    const int count = static_cast<int>(answer.kind == Answer::Kind::REGISTERS ? answer.registers.size()
                                                                              : answer.bits.size());
    switch (answer.table) {
        case Table::COILS:
            mapping.start_bits = answer.start;
            mapping.nb_bits = count;
            mapping.tab_bits = answer.bits.data();
            break;
        case Table::DISCRETE_INPUTS:
            mapping.start_input_bits = answer.start;
            mapping.nb_input_bits = count;
            mapping.tab_input_bits = answer.bits.data();
            break;
        case Table::INPUT_REGISTERS:
            mapping.start_input_registers = answer.start;
            mapping.nb_input_registers = count;
            mapping.tab_input_registers = answer.registers.data();
            break;
        case Table::HOLDING_REGISTERS:
            mapping.start_registers = answer.start;
            mapping.nb_registers = count;
            mapping.tab_registers = answer.registers.data();
            break;
    }
    return mapping;
}

}  // namespace

LibmodbusReplier::LibmodbusReplier(Network& network)
    : network_(network), context_(modbus_new_tcp("127.0.0.1", MODBUS_TCP_DEFAULT_PORT)) {}

LibmodbusReplier::~LibmodbusReplier() {
    if (context_ != nullptr) {
        modbus_set_socket(context_, -1);  // the sockets are the server's, not libmodbus's to close
        modbus_free(context_);
    }
}

bool LibmodbusReplier::Send(SocketHandle socket, const Adu& request, const Answer& given) {
    // A copy, since a write answer is completed below and libmodbus needs a mapping it can modify.
    Answer answer = given;
    if (answer.kind == Answer::Kind::RAW) {
        const std::vector<uint8_t> reply = ReplyAdu(request, answer.pdu);
        const Transfer sent = network_.Send(socket, reply.data(), reply.size());
        // A partly sent frame counts as failed; the rest is not retried here.
        return sent.error == 0 && sent.bytes == reply.size();
    }
    modbus_set_socket(context_, static_cast<int>(socket));
    const int length = static_cast<int>(request.bytes.size());
    if (answer.kind == Answer::Kind::EXCEPTION) {
        return modbus_reply_exception(context_, request.bytes.data(), answer.exception) > 0;
    }
    if (answer.kind == Answer::Kind::WRITE) {
        // The acknowledgement echoes the request: a mapping of the one coil, as it now stands.
        answer.bits = {static_cast<uint8_t>(answer.start_command ? 1 : 0)};
        // The coil address follows the function code, high byte first: 0x01 0x2C gives 300. As
        // start, it makes the coil element 0 of the mapping.
        answer.start = static_cast<uint16_t>((request.pdu[1] << 8) | request.pdu[2]);
    }
    modbus_mapping_t mapping = MappingOf(answer);
    return modbus_reply(context_, request.bytes.data(), length, &mapping) > 0;
}

std::string LibmodbusVersion() {
    return std::to_string(libmodbus_version_major) + "." + std::to_string(libmodbus_version_minor) + "." +
           std::to_string(libmodbus_version_micro);
}

}  // namespace zorfr::gateway
