/*
 * Makes a host's requests to the driver and, where asked, checks which bytes they changed. Call
 * wraps the shared context in a bare request, and the open, reconfigure and gate helpers go
 * through it. Run and RunWithoutContext go through Checked, which marks the records, makes the
 * request and compares them afterwards.
 */
#include "tests/support/driver_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/driver_loader.h"
#include "tests/support/log_recorder.h"

namespace zorfr::test {
namespace {

constexpr uint8_t UNREAD_FILL = 0xCC;  // the fields of a request record the driver never reads

Span ContextMayChange(int32_t function) {
    switch (function) {
        case OPEN:
        case SHUTDOWN:
        case DISCONNECT:
        case CONNECT:
        case RECONFIGURE:
            return {0, layout::CONTEXT};
    }
    return NOTHING;
}

Span ParamsMayChange(int32_t function) {
    switch (function) {
        case PARSE_GATE:
        case PARSE_BLOCK:
            return {layout::DEF_PANEL, layout::GATEDEF};
        case INFO:
            return {0, layout::INFO};
    }
    return NOTHING;
}

// A span runs from its first number up to, but not including, its second: {2, 4} is bytes 2 and 3,
// the word Single() reads, and {0, 18} the nine words of Block().
Span ValueMayChange(int32_t function) {
    switch (function) {
        case READ:
            return {2, 4};
        case READ_BLOCK:
            return {0, 18};
    }
    return NOTHING;
}

// Compares with an empty list instead of testing a flag, so a failure prints the list of changes.
void ExpectOnly(int32_t function, const Guarded* record, Span may_change, const char* what) {
    if (record != nullptr) {
        EXPECT_EQ(record->ChangedOutside(may_change), std::vector<long>{})
            << "function " << function << " changed bytes of the " << what;
    }
}

}  // namespace

int16_t GateValue::Single() const {
    int16_t v;
    std::memcpy(&v, bytes + 2, 2);
    return v;
}

// `k` must be 0 to 8: 8 reads bytes 16 and 17, the last of the buffer.
int16_t GateValue::Block(int k) const {
    int16_t v;
    std::memcpy(&v, bytes + 2 * k, 2);
    return v;
}

void GateValue::SetSingle(uint16_t v) {
    std::memcpy(bytes + 2, &v, 2);
}

DriverHost::~DriverHost() {
    Disconnect();
}

int32_t DriverHost::Call(int32_t function, void* params) {
    Raw<layout::REQUEST> request = Request(context.data(), function, params);
    return DriverEntry()(request.data());
}

Outcome DriverHost::Run(int32_t function, const Records& records) {
    return Checked(function, records, true);
}

Outcome DriverHost::RunWithoutContext(int32_t function, const Records& records) {
    return Checked(function, records, false);
}

Outcome DriverHost::Checked(int32_t function, const Records& records, bool with_context) {
    Guarded request(layout::REQUEST, UNREAD_FILL);
    request.PutPtr(layout::REQ_CONTEXT, with_context ? context.data() : nullptr);
    request.Put32(layout::REQ_FUNCTION, function);
    request.PutPtr(layout::REQ_PARAMS, records.params != nullptr ? records.params->data() : nullptr);
    // Marked once the request's fields are filled, so that filling them does not count as a
    // change. The context is marked and compared even when the driver gets a null pointer for it.
    for (Guarded* record : {&request, &context, records.params, records.value, records.text}) {
        if (record != nullptr) {
            record->Mark();
        }
    }
    ClearLog();
    // Braces evaluate from left to right, so the request has run before Logged() collects its
    // lines.
    Outcome outcome{DriverEntry()(request.data()), Logged()};
    ExpectOnly(function, &request, NOTHING, "request");
    ExpectOnly(function, &context, ContextMayChange(function), "context");
    ExpectOnly(function, records.params, ParamsMayChange(function), "parameter record");
    ExpectOnly(function, records.value, ValueMayChange(function), "value buffer");
    ExpectOnly(function, records.text, NOTHING, "address text");
    return outcome;
}

int32_t DriverHost::Open(const std::string& device, int32_t ticks, const LineRecord& line) {
    Guarded open = OpenRecord(device, 1, ticks, line);
    return Call(OPEN, open.data());
}

// ASSERT_EQ returns from the function it stands in, which must therefore be void; a test that
// wants the result code calls Open.
void DriverHost::MustOpen(const std::string& device, int32_t ticks, const LineRecord& line) {
    ASSERT_EQ(Open(device, ticks, line), OK) << "cannot open " << device;
}

int32_t DriverHost::Reconfigure(const std::string& device, int32_t ticks, const LineRecord& line) {
    Guarded reconfigure = ReconfigureRecord(device, ticks, line);
    return Call(RECONFIGURE, reconfigure.data());
}

int32_t DriverHost::Read(const std::string& gate, GateValue& value) {
    return Access(READ, gate, false, value);
}

int32_t DriverHost::ReadBlock(const std::string& gate, GateValue& value) {
    return Access(READ_BLOCK, gate, true, value);
}

int32_t DriverHost::Write(const std::string& gate, uint16_t v) {
    GateValue value{};
    value.SetSingle(v);
    return Access(WRITE, gate, false, value);
}

std::string DriverHost::Device() const {
    // Cuts the 12 bytes at the first zero; without one, find gives npos and the full 12 stay.
    const std::string bytes = context.Bytes().substr(layout::CTX_DEVICE, 12);
    return bytes.substr(0, bytes.find('\0'));
}

// Parses the address, then hands the decoded words and attributes on to the access itself. When
// the parse fails, its code is returned and the access is not made. `text` is declared first so
// that it outlives both records built on it.
int32_t DriverHost::Access(int32_t function, const std::string& gate, bool block, GateValue& value) {
    Guarded text = Text(gate);
    Guarded definition = DefinitionRecord(&text, block ? 9 : 1);
    const int32_t parsed = Call(block ? PARSE_BLOCK : PARSE_GATE, definition.data());
    if (parsed != OK) {
        return parsed;
    }
    const GateWords words{definition.Get32(layout::DEF_PANEL), definition.Get32(layout::DEF_TYPE),
                          definition.Get32(layout::DEF_INDEX)};
    Guarded access = AccessRecord(&text, words, nullptr);
    access.Put32(layout::ACC_ATTR1, definition.Get32(layout::DEF_ATTR1));
    access.Put32(layout::ACC_ATTR2, definition.Get32(layout::DEF_ATTR2));
    access.PutPtr(layout::ACC_VALUE, value.bytes);
    return Call(function, access.data());
}

}  // namespace zorfr::test
