// The test's side of the host: one connection's context and the requests a host makes, all through the real
// zorfr.dll's ZorMain with byte-exact records.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guarded.h"
#include "tests/support/host_codes.h"
#include "tests/support/host_records.h"

namespace zorfr::test {

using Lines = std::vector<std::string>;

// A gate's value buffer; single gates use bytes 2-3, the set-point block bytes 0-17.
struct GateValue {
    uint8_t bytes[18];
    int16_t Single() const;
    int16_t Block(int k) const;
    void SetSingle(uint16_t v);
};

// The records of one request besides the context; a missing one goes to the driver as a null pointer.
struct Records {
    Guarded* params = nullptr;
    Guarded* value = nullptr;  // the buffer a gate record points to
    Guarded* text = nullptr;   // the address text a gate record points to
};

struct Outcome {
    int32_t result;
    Lines log;  // what this request logged
};

class DriverHost {
  public:
    DriverHost() = default;
    ~DriverHost();  // closes whatever port the context still holds
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    // One request with the context; nothing checked.
    int32_t Call(int32_t function, void* params);
    // One request as a careless host makes it, with the context or a null context pointer. Afterwards the
    // test fails if anything changed but the bytes the operation may write: the connection operations the
    // context, parsing the decoded gate words, information its record, a single read the value word, the
    // block read the nine values.
    Outcome Run(int32_t function, const Records& records);
    Outcome RunWithoutContext(int32_t function, const Records& records);

    int32_t Open(const std::string& device, int32_t ticks, const LineRecord& line = {});
    // Preparation, not under test: the open must succeed.
    void MustOpen(const std::string& device, int32_t ticks, const LineRecord& line = {});
    int32_t Reconfigure(const std::string& device, int32_t ticks, const LineRecord& line = {});
    int32_t Connect() { return Call(CONNECT, nullptr); }
    int32_t Disconnect() { return Call(DISCONNECT, nullptr); }
    int32_t Shutdown() { return Call(SHUTDOWN, nullptr); }
    // FN_PARSE_GATE (FN_PARSE_BLOCK with a count of 9 for the block), then the access.
    int32_t Read(const std::string& gate, GateValue& value);
    int32_t ReadBlock(const std::string& gate, GateValue& value);
    int32_t Write(const std::string& gate, uint16_t value);

    HANDLE Handle() const { return const_cast<void*>(context.GetPtr(layout::CTX_HANDLE)); }
    int32_t Enabled() const { return context.Get32(layout::CTX_ENABLED); }
    int32_t RecordedTimeout() const { return context.Get32(layout::CTX_TIMEOUT); }
    std::string Device() const;

    Guarded context{layout::CONTEXT};

  private:
    Outcome Checked(int32_t function, const Records& records, bool with_context);
    int32_t Access(int32_t function, const std::string& gate, bool block, GateValue& value);
};

}  // namespace zorfr::test
