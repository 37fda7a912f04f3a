/*
 * Wraps the driver's entry point in typed calls. The methods fill parameter records on the stack,
 * and Call puts each with the shared connection context into one request. A gate address goes
 * through ParseGate or ParseBlock first, and the resulting Gate is what reads and writes take.
 * Read slots start as UNTOUCHED, so a value the driver leaves alone comes out as none.
 */
#include "tools/common/session.h"

#include <algorithm>
#include <cstring>

namespace zorfr::tools {
namespace {

// A single gate's value sits at byte 2; bytes 0-1 are the host's.
struct SingleValue {
    uint16_t host;
    int16_t value;
};

// The record borrows gate.text's characters and the caller's buffer, so both must stay alive and
// unmoved until the driver call returns.
GateAccess AccessOf(const Gate& gate, void* value) {
    GateAccess access{};
    access.address = gate.text.c_str();
    access.gate = gate.address;
    access.value = value;
    return access;
}

std::string UpperCase(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

std::optional<int16_t> Touched(int16_t value) {
    return value == UNTOUCHED ? std::nullopt : std::optional<int16_t>(value);
}

}  // namespace

std::string ResultName(int32_t result) {
    switch (result) {
        case RESULT_OK:
            return "ok";
        case RESULT_REJECTED:
            return "rejected";
        default:
            return "failed";
    }
}

int32_t Session::Call(FunctionCode function, void* params) {
    DriverRequest request{};
    request.context = &context_;
    request.function = function;
    request.params = params;
    return entry_(&request);
}

DriverInfo Session::Info() {
    DriverInfo info{};
    Call(FN_INFO, &info);
    return info;
}

int32_t Session::Open(const LineRequest& line) {
    OpenParams params{};
    // params starts zeroed and the copy stops at least one byte short of the field's end, so the
    // name stays terminated; a longer one is cut without an error.
    std::memcpy(params.device_name, line.device.data(), std::min(line.device.size(), DEVICE_NAME_FIELD - 1));
    params.enable = 1;
    params.timeout = line.ticks;
    params.line = line.line;
    return Call(FN_OPEN, &params);
}

int32_t Session::Close() {
    // is_open looks at port_handle in context_, which no method here assigns: it changes through
    // the pointer that Call hands to the driver.
    return is_open() ? Call(FN_SHUTDOWN, nullptr) : RESULT_OK;
}

int32_t Session::Parse(FunctionCode function, const std::string& address, int32_t count, Gate& gate) {
    GateDefinition definition{};
    definition.address = address.c_str();
    definition.count = count;
    const int32_t result = Call(function, &definition);
    // The gate is overwritten even when the driver refuses the address, so callers must look at
    // the result before using it.
    gate.text = UpperCase(address);
    gate.address = definition.gate;
    return result;
}

int32_t Session::ParseGate(const std::string& address, Gate& gate) {
    return Parse(FN_PARSE_GATE, address, 1, gate);
}

int32_t Session::ParseBlock(const std::string& address, Gate& gate) {
    return Parse(FN_PARSE_BLOCK, address, static_cast<int32_t>(SETPOINT_COUNT), gate);
}

GateValue Session::Read(const Gate& gate) {
    SingleValue value{0, UNTOUCHED};
    GateAccess access = AccessOf(gate, &value);
    const int32_t result = Call(FN_READ, &access);
    return {result, result == RESULT_OK ? Touched(value.value) : std::nullopt};
}

BlockValue Session::ReadBlock(const Gate& gate) {
    std::array<int16_t, SETPOINT_COUNT> values;
    values.fill(UNTOUCHED);
    GateAccess access = AccessOf(gate, values.data());
    BlockValue block{Call(FN_READ_BLOCK, &access), {}};
    // After a failed call the loop does not run, and all nine values stay none whatever the driver
    // put in the buffer.
    for (std::size_t k = 0; block.result == RESULT_OK && k < values.size(); ++k) {
        block.values[k] = Touched(values[k]);
    }
    return block;
}

int32_t Session::Write(const Gate& gate, uint16_t value) {
    // The cast keeps the 16 bits: 65535 travels as -1.
    SingleValue slot{0, static_cast<int16_t>(value)};
    GateAccess access = AccessOf(gate, &slot);
    return Call(FN_WRITE, &access);
}

}  // namespace zorfr::tools
