// A serial port a tool opens itself, not through the driver: the doctor's line, which it examines, and the
// open that says why a port the driver could not open does not open. What uses it sees the port only
// through this interface, so it runs on scripted lines in the tests; the Windows port is
// direct_port_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace zorfr::tools {

struct PortSettings {
    std::string device;  // as CreateFileA takes it: COM3, \\.\COM12
    uint32_t baud = 9600;
    uint8_t data_bits = 8;
    uint8_t parity = 2;     // DCB codes: 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stop_bits = 0;  // 0 one, 1 one and a half, 2 two
};

class Port {
  public:
    virtual ~Port() = default;
    virtual bool Write(std::string_view bytes) = 0;
    // What has arrived, at most `most` bytes; when nothing has, waits up to wait_ms for the first byte.
    virtual std::string Read(std::size_t most, uint32_t wait_ms) = 0;
    // The port's line errors since the last call (framing, parity, overrun: the trace's LINE_ flags).
    virtual uint32_t TakeLineErrors() = 0;
    virtual double Now() = 0;  // ms on a steady clock
};

enum class OpenProblem { NO_SUCH_PORT, IN_USE, NOT_A_SERIAL_PORT, SETTINGS_REFUSED, OTHER };

struct OpenFailure {
    OpenProblem problem;
    uint32_t error;  // the system's error code
};

using OpenResult = std::variant<std::unique_ptr<Port>, OpenFailure>;
using PortOpener = std::function<OpenResult(const PortSettings&)>;

// Why an open failed, from the system's error code for the open itself.
OpenProblem ProblemOfOpenError(uint32_t error);

// A failed open in words: "COM3 is in use by another program (error 5 (access denied))", and what to do.
struct OpenWhy {
    std::string what;
    std::string todo;
};
OpenWhy WhyNotOpened(const PortSettings& settings, const OpenFailure& failure);

}  // namespace zorfr::tools
