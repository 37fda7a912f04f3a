/*
 * Implements the shared fixture: it opens a connection on the fake platform and sends gate
 * requests through Dispatch, as a host would. Values travel in a ValueBuffer whose known fill
 * pattern reveals stray writes.
 */
#include "tests/panel/panel_fixture.h"

#include <cstring>

#include "gates/parse.h"

namespace zorfr::test {

// Filling the whole object sets the guards and the value bytes to 0xA5 in one go.
ValueBuffer::ValueBuffer() {
    std::memset(this, 0xA5, sizeof *this);
}

// A single value lies at bytes 2-3, after the host's two bytes.
int16_t ValueBuffer::Single() const {
    int16_t v;
    std::memcpy(&v, bytes + 2, 2);
    return v;
}

void ValueBuffer::SetSingle(uint16_t value) {
    std::memcpy(bytes + 2, &value, 2);
}

// Block values start at byte 0, so value 0 overlaps the bytes HostBytesIntact checks; value 8 ends
// at byte 17, the last one.
int16_t ValueBuffer::Block(int k) const {
    int16_t v;
    std::memcpy(&v, bytes + 2 * k, 2);
    return v;
}

bool ValueBuffer::GuardsIntact() const {
    for (int i = 0; i < 8; ++i) {
        if (guard_before[i] != 0xA5 || guard_after[i] != 0xA5) {
            return false;
        }
    }
    return true;
}

bool ValueBuffer::HostBytesIntact() const {
    return bytes[0] == 0xA5 && bytes[1] == 0xA5;
}

GateAddress Parsed(const std::string& address) {
    GateAddress words{};
    ParseGateAddress(address.c_str(), words);
    return words;
}

void PanelTest::SetUp() {
    OpenParams open{};
    std::strcpy(open.device_name, "COM5");
    open.enable = 1;
    open.timeout = 40;
    open.line = LineSettings{9600, 8, 0, 2};
    DriverRequest request{&context, FN_OPEN, 0, 0, &open};
    ASSERT_EQ(Dispatch(&request), RESULT_OK);
    // Drops what opening logged, so tests see only their own messages.
    ClearLog();
}

int32_t PanelTest::Gate(int32_t function, const std::string& address, ValueBuffer& value) {
    return Gate(function, address, Parsed(address), value);
}

int32_t PanelTest::Gate(int32_t function, const std::string& address, const GateAddress& words,
                        ValueBuffer& value) {
    GateAccess access{};
    access.address = address.c_str();
    access.gate = words;
    access.value = value.bytes;
    DriverRequest request{&context, function, 0, 0, &access};
    return Dispatch(&request);
}

uint64_t PanelTest::PausedMs() const {
    uint64_t ms = 0;
    for (const Call& c : fake.Calls()) {
        ms += c.name == "Sleep" || c.name == "WaitForSingleObject" ? c.waited : 0;
    }
    return ms;
}

}  // namespace zorfr::test
