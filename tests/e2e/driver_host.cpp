/*
 * Plays the host towards the driver: arguments are laid out at fixed offsets in raw records,
 * wrapped in a request with a function number, and passed to DriverEntry(), whose result is
 * returned. All requests share context_, from Open through the accesses to Close. Reads and writes
 * go through Access, which has the driver parse the gate before using it.
 */
#include "tests/e2e/driver_host.h"

#include <cstring>

#include "tests/support/driver_loader.h"

namespace zorfr::test {

using namespace layout;

int16_t GateValue::Single() const {
    int16_t v;
    std::memcpy(&v, bytes + 2, 2);
    return v;
}

int16_t GateValue::Block(int k) const {
    int16_t v;
    // k must be 0 to 8: k = 8 takes bytes 16-17, the last of the buffer.
    std::memcpy(&v, bytes + 2 * k, 2);
    return v;
}

void GateValue::SetSingle(uint16_t v) { std::memcpy(bytes + 2, &v, 2); }

int32_t DriverHost::Open(const std::string& device, int32_t ticks) {
    Raw<OPEN> open;
    open.PutText(OPEN_DEVICE, device.c_str());
    open.Put32(OPEN_ENABLE, 1);
    open.Put32(OPEN_TIMEOUT, ticks);
    open.Put16(OPEN_LINE, 9600);
    open.Put16(OPEN_LINE + 2, 8);
    open.Put16(OPEN_LINE + 4, 0);
    open.Put16(OPEN_LINE + 6, 2);
    auto request = Request(context_.data(), 0, open.data());
    return DriverEntry()(request.data());
}

int32_t DriverHost::Close() {
    auto request = Request(context_.data(), 10, nullptr);
    return DriverEntry()(request.data());
}

int32_t DriverHost::Access(int32_t function, const std::string& gate, bool block, GateValue& value) {
    Raw<GATEDEF> definition;
    definition.PutPtr(DEF_ADDRESS, gate.c_str());
    definition.Put32(DEF_COUNT, block ? 9 : 1);
    auto parse = Request(context_.data(), block ? 3 : 2, definition.data());
    const int32_t parsed = DriverEntry()(parse.data());
    // A refused gate ends here with the parse's own result, so value stays as the caller set it.
    if (parsed != 0) {
        return parsed;
    }
    Raw<ACCESS> access;
    access.PutPtr(ACC_ADDRESS, gate.c_str());
    // Carries what the parse request left in the definition over to the access, so the parse has
    // to run first.
    std::memcpy(access.bytes + ACC_PANEL, definition.bytes + DEF_PANEL, 20);
    access.PutPtr(ACC_VALUE, value.bytes);
    auto request = Request(context_.data(), function, access.data());
    return DriverEntry()(request.data());
}

int32_t DriverHost::Read(const std::string& gate, GateValue& value) { return Access(4, gate, false, value); }
int32_t DriverHost::ReadBlock(const std::string& gate, GateValue& value) { return Access(5, gate, true, value); }

int32_t DriverHost::Write(const std::string& gate, uint16_t v) {
    GateValue value{};
    value.SetSingle(v);
    return Access(6, gate, false, value);
}

}  // namespace zorfr::test
