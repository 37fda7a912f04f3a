// The test's side of the host: a connection context and the requests a host makes, all through the real
// zorfr.dll with byte-exact records.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/raw_record.h"

namespace zorfr::test {

// A gate's value buffer; single gates use bytes 2-3, the set-point block bytes 0-17.
struct GateValue {
    uint8_t bytes[18];
    int16_t Single() const;
    int16_t Block(int k) const;
    void SetSingle(uint16_t v);
};

class DriverHost {
public:
    // FN_OPEN of `device` at 9600 8E1 with the given reply timeout in ticks of 10 ms.
    int32_t Open(const std::string& device, int32_t ticks);
    int32_t Close();
    // FN_PARSE_GATE (or FN_PARSE_BLOCK with count 9 for `block`), then the access.
    int32_t Read(const std::string& gate, GateValue& value);
    int32_t ReadBlock(const std::string& gate, GateValue& value);
    int32_t Write(const std::string& gate, uint16_t v);

private:
    int32_t Access(int32_t function, const std::string& gate, bool block, GateValue& value);
    Raw<layout::CONTEXT> context_;
};

}  // namespace zorfr::test
