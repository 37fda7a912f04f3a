/*
 * Plays the driver and the terminal for the command line's tests, without hardware or a user.
 * Requests enter through FakeEntry, which logs the function number and passes the request to a
 * handler; the handlers share one global driver state that tests set up after Reset and inspect
 * afterwards. Single and block reads succeed only between an open and a shutdown and only for a
 * panel in the map, while parsing and driver information need neither. FakeTerminal takes its
 * answers from a script and counts waiting time instead of sleeping.
 */
#include "tests/cli/fakes.h"

#include <algorithm>
#include <cstring>

#include "gates/parse.h"

namespace zorfr::cli::test {
namespace {

FakeDriver driver;

// Null means that no such panel is on the line, which the reads and writes turn into
// RESULT_FAILED.
const FakePanel* PanelOf(const GateAccess& access) {
    const auto found = driver.panels.find(access.gate.panel);
    return found == driver.panels.end() ? nullptr : &found->second;
}

// Values go where the host's records put them: byte 2 of a single gate's buffer, from byte 0 for a block.
void Store(void* buffer, std::size_t offset, int16_t value) {
    // Copied bytewise, since the offset into the caller's buffer need not be aligned for a 16-bit
    // value.
    std::memcpy(static_cast<uint8_t*>(buffer) + offset, &value, sizeof value);
}

int32_t Read(const GateAccess& access) {
    // Called before the panel is looked up, so a test can change the value, remove the panel or
    // close the driver in the middle of a series and have this very read see it.
    if (driver.on_read) {
        driver.on_read(access);
    }
    const FakePanel* panel = PanelOf(access);
    // These types are refused for single reads even while the driver is closed, since this check
    // comes first.
    if (access.gate.type == 'S' || access.gate.type == 'R') {
        return RESULT_REJECTED;
    }
    if (!driver.open || panel == nullptr) {
        return RESULT_FAILED;
    }
    // When the panel's reply is not understood, the read still returns RESULT_OK but leaves the
    // buffer as the caller filled it.
    if (panel->understood) {
        Store(access.value, 2, panel->value);
    }
    return RESULT_OK;
}

int32_t ReadBlock(const GateAccess& access) {
    const FakePanel* panel = PanelOf(access);
    if (!driver.open || panel == nullptr) {
        return RESULT_FAILED;
    }
    // Nine consecutive values from the panel's own: 100 gives 100 to 108 at bytes 0 to 16, so the
    // buffer needs 18 bytes.
    for (std::size_t k = 0; panel->understood && k < 9; ++k) {
        Store(access.value, 2 * k, static_cast<int16_t>(panel->value + k));
    }
    return RESULT_OK;
}

int32_t Write(const GateAccess& access) {
    uint16_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(access.value) + 2, sizeof value);
    // Noted before any check, so failed and rejected writes are in the record too.
    driver.writes.emplace_back(access.gate.panel, value);
    const FakePanel* panel = PanelOf(access);
    if (!driver.open || panel == nullptr) {
        return RESULT_FAILED;
    }
    return panel->remote ? RESULT_OK : RESULT_REJECTED;
}

int32_t Parse(DriverRequest* request, bool block) {
    auto* definition = static_cast<GateDefinition*>(request->params);
    const int32_t result = ParseGateAddress(definition->address, definition->gate);
    const bool block_ok =
        definition->gate.type == 'S' && definition->gate.index == 1 && definition->count == 9;
    // A parse error is passed on as it is; only an address that parsed can be turned into a
    // rejection for not being S, index 1, count 9.
    return result == RESULT_OK && block && !block_ok ? RESULT_REJECTED : result;
}

int32_t Open(DriverRequest* request) {
    // Kept even when the opening is made to fail, so a test can still see which settings were
    // asked for.
    driver.opened = *static_cast<OpenParams*>(request->params);
    driver.open = !driver.open_fails;
    // The address only serves as a non-null mark of an open port.
    request->context->port_handle = driver.open ? &driver : nullptr;
    return driver.open ? RESULT_OK : RESULT_FAILED;
}

int32_t Info(DriverRequest* request) {
    auto* info = static_cast<DriverInfo*>(request->params);
    info->device_type = "Fake Compressor";
    info->banner = "\n\xDA\xC4\xBF\n";
    info->default_line = {9600, 8, 0, 2};
    return RESULT_OK;
}

}  // namespace

// Takes the address apart by position and checks nothing: "05S1" gives panel 5, type S, index 1,
// and without a fourth character the index is 0. It needs two digits and a type letter at least.
GateReading Reading(const std::string& address, int32_t result, std::optional<int16_t> value,
                    std::optional<std::string> suspect) {
    Gate gate{address, {}};
    gate.address.panel = ((address[0] - '0') * 10 + (address[1] - '0'));
    gate.address.type = address[2];
    gate.address.index = address.size() > 3 ? address[3] - '0' : 0;
    gate.address.attribute_1 = 255;
    gate.address.attribute_2 = 16;
    return {gate, {result, value}, std::move(suspect)};
}

bool FakeDriver::Called(int32_t function) const {
    return std::find(calls.begin(), calls.end(), function) != calls.end();
}

FakeDriver& Reset() {
    // Assigns over the same object, so references from earlier calls stay valid but see the fresh
    // state.
    driver = FakeDriver{};
    return driver;
}

int32_t __stdcall FakeEntry(DriverRequest* request) {
    driver.calls.push_back(request->function);
    // Cast for each request but dereferenced only in the read and write cases, where params does
    // point to a GateAccess.
    const auto* access = static_cast<const GateAccess*>(request->params);
    switch (request->function) {
        case FN_INFO:
            return Info(request);
        case FN_OPEN:
            return Open(request);
        case FN_SHUTDOWN:
            driver.open = false;
            request->context->port_handle = nullptr;
            return RESULT_OK;
        case FN_PARSE_GATE:
            return Parse(request, false);
        case FN_PARSE_BLOCK:
            return Parse(request, true);
        case FN_READ:
            return Read(*access);
        case FN_READ_BLOCK:
            return ReadBlock(*access);
        case FN_WRITE:
            return Write(*access);
        default:
            return RESULT_REJECTED;
    }
}

std::optional<std::string> FakeTerminal::Ask(std::string_view prompt) {
    prompts.emplace_back(prompt);
    // Running out of scripted answers gives no value instead of an empty string; the prompt has
    // been recorded by then.
    if (answers.empty()) {
        return std::nullopt;
    }
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

bool FakeTerminal::Wait(int32_t milliseconds) {
    waits.push_back(milliseconds);
    clock_ms += milliseconds;
    // Waits count from 1, so 3 makes the third wait return false, and it stays that way for later
    // ones; 0 never interrupts.
    interrupted = interrupted || static_cast<int>(waits.size()) == interrupt_at_wait;
    return !interrupted;
}

}  // namespace zorfr::cli::test
