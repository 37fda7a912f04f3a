// One call the driver made on its serial line, as the interposer saw it, and who hears about it.
#pragma once

#include <cstdint>
#include <string>

namespace zorfr::trace {

enum class LineCall {
    OPEN,          // CreateFileA: bytes holds the device name
    CLOSE,         // CloseHandle of the port
    GET_STATE,     // GetCommState
    SET_STATE,     // SetCommState: setup holds what was asked
    GET_TIMEOUTS,  // GetCommTimeouts
    SET_TIMEOUTS,  // SetCommTimeouts: count holds the total read timeout asked, in ms
    SETUP,         // SetupComm
    CHECK,         // ClearCommError: count holds the bytes waiting, line_errors the error flags
    READ,          // ReadFile: count holds the bytes asked, bytes what came
    WRITE,         // WriteFile: bytes holds what the driver gave, count what the system took
    PAUSE,         // Sleep or a wait on a timer: count holds the ms asked
    SETTLED,       // the tool's wait on the line ended: ok when what it waited for came (count: what it was,
                   // 0 a quiet line, 1 the replies owed)
};

// ClearCommError's flags, with the values Windows gives them.
constexpr uint32_t LINE_RX_OVERFLOW = 0x0001;
constexpr uint32_t LINE_OVERRUN = 0x0002;
constexpr uint32_t LINE_PARITY = 0x0004;
constexpr uint32_t LINE_FRAMING = 0x0008;
constexpr uint32_t LINE_BREAK = 0x0010;

// The settings of a SetCommState, in the DCB's codes.
struct LineSetup {
    uint32_t baud = 0;
    uint8_t data_bits = 0;
    uint8_t parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stop_bits = 0;  // 0 one, 1 one and a half, 2 two
};

struct LineEvent {
    LineCall call = LineCall::READ;
    double start_ms = 0;  // on the interposer's clock
    double end_ms = 0;
    bool ok = true;
    uint32_t error = 0;  // the system's error code when not ok
    std::string bytes;
    uint32_t count = 0;
    uint32_t timeout_ms = 0;  // READ: the driver's reply timeout in force
    uint32_t line_errors = 0;
    LineSetup setup{};
    bool stopped = false;  // a READ cut short, or a WRITE withheld, because a stop was requested
    bool by_tool = false;  // a READ the tool made itself while it waited for a quiet line
};

class LineListener {
  public:
    virtual ~LineListener() = default;
    virtual void OnLineEvent(const LineEvent& event) = 0;
};

}  // namespace zorfr::trace
