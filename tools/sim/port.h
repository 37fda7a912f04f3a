// A serial port (or standard input) as the simulator uses it. Each platform has its own file behind
// this interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/sim/line_settings.h"
#include "tools/sim/words.h"

namespace zorfr::sim {

class Port {
  public:
    virtual ~Port() = default;
    // Waits up to `timeout` for input and gives what has arrived (0 bytes: nothing did); nothing when
    // the port has failed or closed (see Error).
    virtual std::optional<std::size_t> Read(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;
    virtual bool Write(std::string_view bytes) = 0;
    // Puts what the line takes at once and drops the rest, as noise nobody waits for; a failure shows in
    // the next Read or Write.
    virtual void Offer(std::string_view bytes) { Write(bytes); }
    virtual std::string Error() const = 0;
};

// Raw mode, the given speed and format, no flow control, stale input discarded.
Result<std::unique_ptr<Port>> OpenSerialPort(const std::string& name, const LineSettings& line);

// A pty pair of the simulator's own (Linux): it serves the master end, and `path` is the end its clients
// open. Each client that closes the line leaves it as the simulator set it up for the next one.
struct PtyLine {
    std::unique_ptr<Port> port;
    std::string path;
};

Result<PtyLine> OpenPtyLine(const LineSettings& line);

// Reads standard input; it cannot be written (answers go through the Console).
Result<std::unique_ptr<Port>> OpenStandardInput();

}  // namespace zorfr::sim
