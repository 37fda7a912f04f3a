/*
 * Each builder fills a Guarded buffer with one record as the host would pass it, placing fields at
 * the offsets from layout. The builders do not call Mark after filling, so a caller who wants to
 * see only later writes has to mark the record first.
 */
#include "tests/support/host_records.h"

#include <algorithm>

namespace zorfr::test {
namespace {

constexpr size_t NAME_FIELD = 12;
constexpr uint8_t UNREAD_FILL = 0xCC;  // the fields of a record the driver never reads
constexpr uint8_t HOST_FILL = 0x5A;    // a value buffer's bytes as the host left them

// A name of 12 or more characters fills the field with its first 12 and gets nothing after it;
// "COM3" gets one closing byte at offset 4.
void PutName(Guarded& record, const std::string& device) {
    const size_t n = std::min(device.size(), NAME_FIELD);
    record.Put(0, device.data(), n);
    if (n < NAME_FIELD) {
        record.Put(n, "", 1);
    }
}

// Four 16-bit words in a row, 8 bytes from `at`.
void PutLine(Guarded& record, size_t at, const LineRecord& line) {
    record.Put16(at, line.baud);
    record.Put16(at + 2, line.data_bits);
    record.Put16(at + 4, line.stop_bits);
    record.Put16(at + 6, line.parity);
}

}  // namespace

Guarded OpenRecord(const std::string& device, int32_t enable, int32_t ticks, const LineRecord& line) {
    Guarded r(layout::OPEN);
    PutName(r, device);
    r.Put32(layout::OPEN_ENABLE, enable);
    r.Put32(layout::OPEN_TIMEOUT, ticks);
    PutLine(r, layout::OPEN_LINE, line);
    return r;
}

Guarded ReconfigureRecord(const std::string& device, int32_t ticks, const LineRecord& line) {
    Guarded r(layout::RECONF);
    PutName(r, device);
    r.Put32(layout::RECONF_TIMEOUT, ticks);
    PutLine(r, layout::RECONF_LINE, line);
    return r;
}

// Only the addresses of `text` and `value` are stored, so both buffers must outlive the record's
// use; a null argument becomes a null address.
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

Guarded Text(const std::string& text) {
    // The extra byte keeps the terminator inside the record, so even an empty text has one byte.
    Guarded r(text.size() + 1);
    r.Put(0, text.c_str(), text.size() + 1);
    return r;
}

Guarded ValueRecord(size_t size, uint16_t single) {
    Guarded r(size, HOST_FILL);
    // The value sits at offset 2, so `size` must be at least 4; the other bytes keep the host's
    // fill.
    r.Put16(2, single);
    return r;
}

}  // namespace zorfr::test
