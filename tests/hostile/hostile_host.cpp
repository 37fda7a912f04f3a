/*
 * Drives the loaded driver with hand-built byte records and reports a test failure when a request
 * changes bytes outside the range allowed for its function code. The builders lay out parameter,
 * text and value records, and a request then carries pointers to them and to the host's own
 * context. Each checked request marks its records, calls the driver and compares every record with
 * its mark. The context lives as long as the host, so an open port carries over from one request
 * to the next.
 */
#include "tests/hostile/hostile_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/driver_loader.h"
#include "tests/support/log_recorder.h"

namespace zorfr::test {
namespace {

constexpr size_t NAME_FIELD = 12;
constexpr uint8_t UNREAD_FILL = 0xCC;  // the fields of a record the driver never reads
constexpr uint8_t HOST_FILL = 0x5A;    // a value buffer's bytes as the host left them

// "COM251" puts six bytes and a NUL at offset 6, and the bytes after it keep the record's fill. A
// name of 12 or more characters fills the field and gets no NUL.
void PutName(Guarded& record, const std::string& device) {
    const size_t n = std::min(device.size(), NAME_FIELD);
    record.Put(0, device.data(), n);
    if (n < NAME_FIELD) {
        record.Put(n, "", 1);
    }
}

void PutLine(Guarded& record, size_t at, uint16_t baud) {
    record.Put16(at, baud);
    record.Put16(at + 2, 8);
    record.Put16(at + 4, 0);
    record.Put16(at + 6, 0);
}

// A null record is skipped. The check is an EXPECT, so one bad record does not stop the others
// from being checked.
void ExpectOnly(int32_t function, const Guarded* record, Span may_change, const char* what) {
    if (record != nullptr) {
        EXPECT_EQ(record->ChangedOutside(may_change), std::vector<long>{})
            << "function " << function << " changed bytes of the " << what;
    }
}

}  // namespace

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

// Spans run from a first byte to an end that is not included: {2, 4} is the word at bytes 2 and 3,
// so bytes 0 and 1 must keep the host's fill.
Span ValueMayChange(int32_t function) {
    switch (function) {
        case READ:
            return {2, 4};
        case READ_BLOCK:
            return {0, 18};
    }
    return NOTHING;
}

HostileHost::HostileHost() {
    EXPECT_NE(DriverEntry(), nullptr);
}

// Goes straight to the driver, without the marks and checks of a normal request.
HostileHost::~HostileHost() {
    Raw<layout::REQUEST> request = Request(context.data(), DISCONNECT, nullptr);
    DriverEntry()(request.data());
}

Outcome HostileHost::Run(int32_t function, const Records& records) {
    return Call(function, records, true);
}

Outcome HostileHost::RunWithoutContext(int32_t function, const Records& records) {
    return Call(function, records, false);
}

Outcome HostileHost::Call(int32_t function, const Records& records, bool with_context) {
    Guarded request(layout::REQUEST, UNREAD_FILL);
    request.PutPtr(layout::REQ_CONTEXT, with_context ? context.data() : nullptr);
    request.Put32(layout::REQ_FUNCTION, function);
    request.PutPtr(layout::REQ_PARAMS, records.params != nullptr ? records.params->data() : nullptr);
    // Marking comes after the request is filled in, or the host's own writes would count as
    // changes. The context is marked and checked even when the driver gets a null pointer for it.
    for (Guarded* record : {&request, &context, records.params, records.value, records.text}) {
        if (record != nullptr) {
            record->Mark();
        }
    }
    ClearLog();
    // Braced initializers run left to right, so the log is read after the driver has returned.
    Outcome outcome{DriverEntry()(request.data()), Logged()};
    ExpectOnly(function, &request, NOTHING, "request");
    ExpectOnly(function, &context, ContextMayChange(function), "context");
    ExpectOnly(function, records.params, ParamsMayChange(function), "parameter record");
    ExpectOnly(function, records.value, ValueMayChange(function), "value buffer");
    ExpectOnly(function, records.text, NOTHING, "address text");
    return outcome;
}

// A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
// failure itself.
void HostileHost::MustOpen(const std::string& device, int32_t ticks, uint16_t baud) {
    Guarded open = OpenRecord(device, 1, ticks, baud);
    ASSERT_EQ(Run(OPEN, {&open}).result, OK) << "cannot open " << device;
}

Guarded OpenRecord(const std::string& device, int32_t enable, int32_t ticks, uint16_t baud) {
    Guarded r(layout::OPEN);
    PutName(r, device);
    r.Put32(layout::OPEN_ENABLE, enable);
    r.Put32(layout::OPEN_TIMEOUT, ticks);
    PutLine(r, layout::OPEN_LINE, baud);
    return r;
}

Guarded ReconfigureRecord(const std::string& device, int32_t ticks, uint16_t baud) {
    Guarded r(layout::RECONF);
    PutName(r, device);
    r.Put32(layout::RECONF_TIMEOUT, ticks);
    PutLine(r, layout::RECONF_LINE, baud);
    return r;
}

// The record holds bare pointers into text and value, so both must outlive every request that uses
// it.
Guarded AccessRecord(Guarded* text, GateWords gate, Guarded* value) {
    Guarded r(layout::ACCESS, UNREAD_FILL);
    r.PutPtr(layout::ACC_ADDRESS, text != nullptr ? text->data() : nullptr);
    r.Put32(layout::ACC_PANEL, gate.panel);
    r.Put32(layout::ACC_TYPE, gate.type);
    r.Put32(layout::ACC_INDEX, gate.index);
    r.Put32(layout::ACC_ATTR1, 255);
    r.Put32(layout::ACC_ATTR2, 16);
    r.PutPtr(layout::ACC_VALUE, value != nullptr ? value->data() : nullptr);
    return r;
}

Guarded DefinitionRecord(Guarded* text, int32_t count) {
    Guarded r(layout::GATEDEF, UNREAD_FILL);
    r.PutPtr(layout::DEF_ADDRESS, text != nullptr ? text->data() : nullptr);
    r.Put32(layout::DEF_COUNT, count);
    return r;
}

// The record ends right at the NUL, so a write past the text lands in the guard bytes.
Guarded Text(const std::string& text) {
    Guarded r(text.size() + 1);
    r.Put(0, text.c_str(), text.size() + 1);
    return r;
}

// The size must be at least 4, as the word goes to bytes 2 and 3.
Guarded ValueRecord(size_t size, uint16_t single) {
    Guarded r(size, HOST_FILL);
    r.Put16(2, single);
    return r;
}

// Windows reuses handle values, so a closed handle can look open again once another object gets
// its value.
bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return handle != nullptr && GetHandleInformation(handle, &flags) != 0;
}

DWORD ReplyTimeoutOf(HANDLE handle) {
    COMMTIMEOUTS timeouts{};
    return GetCommTimeouts(handle, &timeouts) ? timeouts.ReadTotalTimeoutConstant : 0;
}

}  // namespace zorfr::test
