// The driver as a host uses it: every call goes through its one entry point with the host's records, and the
// connection context lives here from the open to the close.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/records.h"

namespace zorfr::tools {

// The driver's one entry point, __stdcall as 32-bit Windows calls it; the native build, which never loads
// the driver, has no such convention.
#if defined(_WIN32)
#define ZORFR_ENTRY_CALL __stdcall
#else
#define ZORFR_ENTRY_CALL
#endif
using EntryPoint = int32_t(ZORFR_ENTRY_CALL*)(DriverRequest* request);

// A value the driver cannot produce (its fields hold at most four characters), so a slot it leaves alone
// shows as "no value" instead of a stale number.
constexpr int16_t UNTOUCHED = INT16_MIN;

struct LineRequest {
    std::string device;  // at most 11 characters
    int32_t ticks;       // reply timeout, 10 ms each
    LineSettings line;
};

struct Gate {
    std::string text;  // upper-cased, as the driver quotes it
    GateAddress address{};
};

struct GateValue {
    int32_t result;
    std::optional<int16_t> value;  // none when the driver gave none
};

struct BlockValue {
    int32_t result;
    std::array<std::optional<int16_t>, SETPOINT_COUNT> values;
};

std::string ResultName(int32_t result);  // ok, rejected, failed

class Session {
  public:
    explicit Session(EntryPoint entry) : entry_(entry) {}
    ~Session() { Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DriverInfo Info();
    int32_t Open(const LineRequest& request);
    int32_t Close();  // nothing to do when not open
    bool is_open() const { return context_.port_handle != nullptr; }

    // The driver's verdict on an address; the gate holds the decoded words when it is RESULT_OK.
    int32_t ParseGate(const std::string& address, Gate& gate);
    int32_t ParseBlock(const std::string& address, Gate& gate);
    GateValue Read(const Gate& gate);
    BlockValue ReadBlock(const Gate& gate);
    int32_t Write(const Gate& gate, uint16_t value);

  private:
    int32_t Call(FunctionCode function, void* params);
    int32_t Parse(FunctionCode function, const std::string& address, int32_t count, Gate& gate);

    EntryPoint entry_;
    ConnectionContext context_{};
};

}  // namespace zorfr::tools
