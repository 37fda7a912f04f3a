// Records that cross the boundary with the host. Their layout is fixed by the host for the 32-bit target:
// little-endian, 4-byte pointers, no padding. Every offset is checked below so a change cannot move a field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorfr {

enum CallResult : int32_t {  // what ZorMain gives the host
    RESULT_OK = 0,
    RESULT_REJECTED = 1,
    RESULT_FAILED = 2,
};

enum FunctionCode : int32_t {
    FN_OPEN = 0,
    FN_WARM_START = 1,
    FN_PARSE_GATE = 2,
    FN_PARSE_BLOCK = 3,
    FN_READ = 4,
    FN_READ_BLOCK = 5,
    FN_WRITE = 6,
    FN_WRITE_BLOCK = 9,
    FN_SHUTDOWN = 10,
    FN_DISCONNECT = 11,
    FN_CONNECT = 12,
    FN_INFO = 13,
    FN_RECONFIGURE = 14,
};

constexpr int32_t FUNCTION_SLOTS = 15;
constexpr size_t DEVICE_NAME_FIELD = 12;  // room for 11 characters and the NUL

// The panel numbers a gate address may name, and the values of a set-point block.
constexpr int32_t FIRST_PANEL = 1;
constexpr int32_t LAST_PANEL = 99;
constexpr int32_t SETPOINT_COUNT = 9;

#pragma pack(push, 1)

struct LineSettings {
    uint16_t baud;
    uint16_t data_bits;  // low byte used
    uint16_t stop_bits;  // DCB code, low byte used
    uint16_t parity;     // DCB code, low byte used
};

struct PortSettings {
    char device_name[DEVICE_NAME_FIELD];
    LineSettings line;
    uint16_t line_flags;
};

struct ConnectionContext {
    int32_t timeout;
    void* port_handle;
    int32_t enabled;
    PortSettings port;
};

struct DriverRequest {
    ConnectionContext* context;
    int32_t function;
    uint32_t reserved_8;
    uint32_t reserved_12;
    void* params;
};

struct GateAddress {
    int32_t panel;
    int32_t type;
    int32_t index;
    int32_t attribute_1;
    int32_t attribute_2;
};

struct GateAccess {
    const char* address;
    uint32_t reserved_4;
    GateAddress gate;
    uint8_t reserved_28[12];
    void* value;
};

struct GateDefinition {
    const char* address;
    uint32_t reserved_4;
    uint32_t reserved_8;
    int32_t count;
    GateAddress gate;
};

struct OpenParams {
    char device_name[DEVICE_NAME_FIELD];
    int32_t enable;
    int32_t timeout;
    LineSettings line;
};

struct ReconfigureParams {
    char device_name[DEVICE_NAME_FIELD];
    int32_t timeout;
    LineSettings line;
};

struct WarmStartParams {
    int32_t plc;
};

struct DriverInfo {
    int32_t host_value_1;
    const char* device_type;
    const char* banner;
    int32_t host_value_2;
    int32_t host_value_3;
    LineSettings default_line;
    int32_t host_value_4;
};

#pragma pack(pop)

// The records hold pointers, so their layout is the host's only on the 32-bit target; native builds of the
// platform-free code (fuzzing) skip the pointer-bearing checks.
constexpr bool HOST_ABI = sizeof(void*) == 4;

#define ZORFR_AT(type, field, offset) \
    static_assert(!HOST_ABI || offsetof(type, field) == (offset), #type "." #field)
#define ZORFR_SIZE(type, size) static_assert(!HOST_ABI || sizeof(type) == (size), "size of " #type)

ZORFR_AT(LineSettings, baud, 0);
ZORFR_AT(LineSettings, data_bits, 2);
ZORFR_AT(LineSettings, stop_bits, 4);
ZORFR_AT(LineSettings, parity, 6);
ZORFR_SIZE(LineSettings, 8);

ZORFR_AT(PortSettings, device_name, 0);
ZORFR_AT(PortSettings, line, 12);
ZORFR_AT(PortSettings, line_flags, 20);
ZORFR_SIZE(PortSettings, 22);

ZORFR_AT(ConnectionContext, timeout, 0);
ZORFR_AT(ConnectionContext, port_handle, 4);
ZORFR_AT(ConnectionContext, enabled, 8);
ZORFR_AT(ConnectionContext, port, 12);
ZORFR_SIZE(ConnectionContext, 34);

ZORFR_AT(DriverRequest, context, 0);
ZORFR_AT(DriverRequest, function, 4);
ZORFR_AT(DriverRequest, params, 16);
ZORFR_SIZE(DriverRequest, 20);

ZORFR_AT(GateAddress, panel, 0);
ZORFR_AT(GateAddress, type, 4);
ZORFR_AT(GateAddress, index, 8);
ZORFR_AT(GateAddress, attribute_1, 12);
ZORFR_AT(GateAddress, attribute_2, 16);
ZORFR_SIZE(GateAddress, 20);

ZORFR_AT(GateAccess, address, 0);
ZORFR_AT(GateAccess, gate, 8);
ZORFR_AT(GateAccess, value, 40);
ZORFR_SIZE(GateAccess, 44);

ZORFR_AT(GateDefinition, address, 0);
ZORFR_AT(GateDefinition, count, 12);
ZORFR_AT(GateDefinition, gate, 16);
ZORFR_SIZE(GateDefinition, 36);

ZORFR_AT(OpenParams, device_name, 0);
ZORFR_AT(OpenParams, enable, 12);
ZORFR_AT(OpenParams, timeout, 16);
ZORFR_AT(OpenParams, line, 20);
ZORFR_SIZE(OpenParams, 28);

ZORFR_AT(ReconfigureParams, device_name, 0);
ZORFR_AT(ReconfigureParams, timeout, 12);
ZORFR_AT(ReconfigureParams, line, 16);
ZORFR_SIZE(ReconfigureParams, 24);

ZORFR_AT(WarmStartParams, plc, 0);
ZORFR_SIZE(WarmStartParams, 4);

ZORFR_AT(DriverInfo, host_value_1, 0);
ZORFR_AT(DriverInfo, device_type, 4);
ZORFR_AT(DriverInfo, banner, 8);
ZORFR_AT(DriverInfo, host_value_2, 12);
ZORFR_AT(DriverInfo, host_value_3, 16);
ZORFR_AT(DriverInfo, default_line, 20);
ZORFR_AT(DriverInfo, host_value_4, 28);
ZORFR_SIZE(DriverInfo, 32);

#undef ZORFR_AT
#undef ZORFR_SIZE

}  // namespace zorfr
